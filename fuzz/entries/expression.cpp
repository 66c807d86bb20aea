// A job's filter or calculated field on any text, run over a row the three
// ways the import driver runs one: for its value, for a text and for its
// truth. The three must agree: the same text, truth or error. Field(i) reads
// value i of the row where the row keeps it, as the driver binds a source
// field, the even ones through a pointer to it that the host keeps; the
// functions are the text, number and case routines of the sets, without
// those that reach files; a run is stopped at its first check of the abort
// flag.
#include <QStringDecoder>
#include <QStringList>
#include <atomic>
#include <cstdlib>
#include <initializer_list>
#include <optional>

#include "core/zubfunctions/registration.h"
#include "fuzz/entries/entries.h"
#include "platform/script/program.h"
#include "platform/script/stdlib/standard_sets.h"

namespace kestrava::fuzz {

namespace {

// The functions of `from` named `names` (each with its edit and read), but
// for those with arguments by reference.
void CopyFunctions(const script::Adapter& from, std::initializer_list<const char*> names,
                   script::Adapter& to) {
    for (const char* name : names) {
        const script::Function* f = from.Find(QString::fromLatin1(name));
        if (!f || f->by_ref != 0) {
            continue;
        }
        if (f->routine) {
            to.AddFunction(f->unit, f->name, f->arg_count, f->routine);
        } else {
            to.AddFunction(f->unit, f->name, f->arg_count, {}, f->ref_routine);
        }
        if (f->text_edit) {
            to.SetTextEdit(f->name, f->text_edit);
        }
        if (f->text_read) {
            to.SetTextRead(f->name, f->text_read);
        }
    }
}

const script::Adapter& FuzzAdapter() {
    static const script::Adapter& adapter = []() -> const script::Adapter& {
        static script::Adapter sets;
        script::RegisterSystemFunctions(sets);
        script::RegisterSysUtilsFunctions(sets);
        script::RegisterMathFunctions(sets);
        static script::Adapter zub;
        zub::RegisterZubFunctions(zub);
        static script::Adapter chosen;
        CopyFunctions(sets,
                      {"Length", "Copy", "Pos", "Chr", "Ord", "Abs", "Round", "Trunc", "Trim",
                       "TrimLeft", "TrimRight", "IntToStr", "StrToInt", "FloatToStr", "QuotedStr",
                       "AnsiUpperCase", "Max", "Min", "Power"},
                      chosen);
        CopyFunctions(zub, {"UpperCase", "LowerCase", "ProperCase", "SubString"}, chosen);
        return chosen;
    }();
    return adapter;
}

// What a run gave: a text or truth, or the message of its error; none for a
// run the abort flag stopped.
template <typename TRun>
std::optional<QString> Outcome(const TRun& run) {
    try {
        return run();
    } catch (const script::RunAborted&) {
        return std::nullopt;
    } catch (const rtl::Exception& e) {
        return QStringLiteral("error: ") + e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("error: ") + QString::fromUtf8(e.what());
    }
}

void Agree(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a && b && *a != *b) {
        std::abort();
    }
}

}  // namespace

void FuzzExpression(const std::uint8_t* data, std::size_t size) {
    // A job's expressions are short; long inputs only slow the search.
    if (size > 4096) {
        return;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString source = decoder.decode(QByteArrayView(data, qsizetype(size)));
    static const QStringList row = {QStringLiteral("7"), QStringLiteral("S\u00e3o Paulo"),
                                    QStringLiteral(" on the way, ok\t"), QStringLiteral("HDVUBB")};
    static const QString* const kept[] = {&row[0], nullptr, &row[2], nullptr};
    static const std::atomic<bool> stop{true};
    script::Program program(FuzzAdapter());
    program.SetAbortFlag(&stop);
    program.SetOnBindValue([](const QString& name, int arg_count,
                              std::span<const script::Variant> constants) -> script::Binding {
        if (name.compare(QLatin1String("Field"), Qt::CaseInsensitive) != 0 || arg_count != 1 ||
            constants.empty() || constants[0].Type() != script::VarType::Integer) {
            return {};
        }
        const int i = constants[0].AsInt32();
        return script::Binding(script::TextReader([i]() -> const QString& {
                                   if (i < 0 || i >= row.size()) {
                                       throw script::ScriptError(QStringLiteral("no field"),
                                                                 QStringLiteral("ERangeError"));
                                   }
                                   return row[i];
                               }),
                               i >= 0 && i < row.size() ? &kept[i] : nullptr);
    });

    std::optional<script::Variant> value;
    const std::optional<QString> asText = Outcome([&] {
        program.SetSource(source);
        value = program.Run();
        return value->IsNull() ? QStringLiteral("null")
                               : QStringLiteral("text: ") + value->ToText();
    });
    const std::optional<QString> asTruth = Outcome([&] {
        if (!value) {
            program.SetSource(source);
            program.Run();
        }
        return value->ToBool() ? QStringLiteral("true") : QStringLiteral("false");
    });
    // Into a literal's buffer, then into the text's own, then into one with
    // room to spare.
    QString roomy;
    roomy.reserve(8192);
    roomy += QLatin1String("kept");
    QString made = QStringLiteral("kept");
    for (QString* into : {&made, &made, &roomy}) {
        Agree(asText, Outcome([&] {
                  return program.RunText(program.Compile(source), *into)
                             ? QStringLiteral("text: ") + *into
                             : QStringLiteral("null");
              }));
    }
    Agree(asTruth, Outcome([&] {
              return program.RunTest(program.Compile(source)) ? QStringLiteral("true")
                                                              : QStringLiteral("false");
          }));
}

}  // namespace kestrava::fuzz
