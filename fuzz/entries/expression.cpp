// A job's filter or calculated field on any text: its source names rewritten
// as the driver rewrites them, then run over a row the three ways the driver
// runs it, for its value, for a text and for its truth. The three must agree:
// the same text, truth or error. The functions are the text, number and
// case routines of the sets, without those that reach files; a run is
// stopped at its first check of the abort flag.
#include <QStringDecoder>
#include <QStringList>
#include <atomic>
#include <cstdlib>
#include <initializer_list>
#include <optional>

#include "core/zubfunctions/registration.h"
#include "engine/expressions/expression_context.h"
#include "engine/expressions/source_names.h"
#include "fuzz/entries/entries.h"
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
                       "TrimLeft", "TrimRight", "IntToStr", "StrToInt", "FloatToStr",
                       "QuotedStr", "AnsiUpperCase", "Max", "Min", "Power"},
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
    const QString text = decoder.decode(QByteArrayView(data, qsizetype(size)));
    const TFieldMaps fields = {{QStringLiteral("ID"), QStringLiteral("7")},
                               {QStringLiteral("CITY"), QStringLiteral("S\u00e3o Paulo")},
                               {QStringLiteral("NOTE"), QStringLiteral(" on the way, ok\t")},
                               {QStringLiteral("CODE"), QStringLiteral("HDVUBB")}};
    QStringList names;
    for (const TFieldMap& f : fields) {
        names << f.FieldName;
    }
    const QString source = RewriteSourceNames(text, names);

    static const std::atomic<bool> stop{true};
    TExpressionContext context(FuzzAdapter());
    context.SetSourceFields(&fields);
    context.Program().SetAbortFlag(&stop);

    std::optional<script::Variant> value;
    const std::optional<QString> asText = Outcome([&] {
        context.Program().SetSource(source);
        value = context.Program().Run();
        return value->IsNull() ? QStringLiteral("null") : QStringLiteral("text: ") + value->ToText();
    });
    const std::optional<QString> asTruth = Outcome([&] {
        if (!value) {
            context.Program().SetSource(source);
            context.Program().Run();
        }
        return value->ToBool() ? QStringLiteral("true") : QStringLiteral("false");
    });
    QString made = QStringLiteral("kept");
    Agree(asText, Outcome([&] {
              return context.Program().RunText(context.Program().Compile(source), made)
                         ? QStringLiteral("text: ") + made
                         : QStringLiteral("null");
          }));
    Agree(asTruth, Outcome([&] {
              return context.Program().RunTest(context.Program().Compile(source))
                         ? QStringLiteral("true")
                         : QStringLiteral("false");
          }));
}

}  // namespace kestrava::fuzz
