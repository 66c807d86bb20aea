#include "reader/sources/xml/xml_source.h"

#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/tools/paths.h"
#include "core/tools/text_tools.h"
#include "reader/data_reader.h"
#include "reader/reader_error.h"
#include "reader/reader_messages.h"
#include "reader/sources/xml/xml_messages.h"
#include "reader/sources/xml/xml_scan.h"
#include "reader/sources/xml/xml_transform.h"

namespace kestrava {

using xml_source::TXmlEventSink;

namespace {

// What a walk knows of one element name.
struct TName {
    QString text;
    bool isTable = false;
    bool isRecord = false;
    bool inTagList = false;  // the first pass added it
    int tag = -2;            // position in the tag list; -2 before it is looked up
};

// The names of one walk, by libxml2's interned strings.
class TNames {
  public:
    TNames(const QString& table, const QString& record) : table_(table), record_(record) {}

    TName* Of(const xmlChar* prefix, const xmlChar* local) {
        // Most documents repeat a few names: a small cache before the hash.
        TCached& cached = cache_[(reinterpret_cast<std::uintptr_t>(local) >> 3) % kCache];
        if (cached.local == local && cached.prefix == prefix && cached.name) {
            return cached.name;
        }
        const auto key = std::make_pair(static_cast<const void*>(prefix),
                                        static_cast<const void*>(local));
        auto it = names_.find(key);
        if (it == names_.end()) {
            auto name = std::make_unique<TName>();
            name->text = xml_source::ElementName(prefix, local);
            name->isTable = name->text == table_;
            name->isRecord = name->text == record_;
            sawTable_ = sawTable_ || name->isTable;
            sawRecord_ = sawRecord_ || name->isRecord;
            order_ << name->text;
            it = names_.insert(key, name.release());
        }
        cached = {prefix, local, *it};
        return *it;
    }

    // The distinct names met, in document order, and whether the table and
    // record names were among them.
    const QStringList& Names() const { return order_; }
    bool SawTable() const { return sawTable_; }
    bool SawRecord() const { return sawRecord_; }

    ~TNames() { qDeleteAll(names_); }
    TNames(const TNames&) = delete;
    TNames& operator=(const TNames&) = delete;

  private:
    struct TCached {
        const xmlChar* prefix = nullptr;
        const xmlChar* local = nullptr;
        TName* name = nullptr;
    };
    static constexpr std::size_t kCache = 64;
    std::array<TCached, kCache> cache_{};
    QString table_;
    QString record_;
    QHash<std::pair<const void*, const void*>, TName*> names_;
    QStringList order_;
    bool sawTable_ = false;
    bool sawRecord_ = false;
};

// One open element, with its first run of text and CDATA children: the run
// starts at the first such child and ends at the next child of another kind.
struct TFrame {
    TName* name = nullptr;
    std::int64_t number = 0;
    // Tag discovery: the children of a table look for records; the children
    // of a collected element are collected.
    bool findRecords = false;
    bool collect = false;
    // Record reading: the same for tables, and the subtree of a record.
    bool readRecords = false;
    bool inRecord = false;
    bool hasChild = false;
    bool keepsText = false;
    bool needed = false;
    int run = 0;  // 0 before the run, 1 in it, 2 after it
    QString text;  // the run, once it has ended
};

// The stack of open elements shared by both passes, and the record-reading
// rules: a table element (first) turns its subtree to looking for records,
// a record element ends the search below it.
class TElementWalk : public TXmlEventSink {
  protected:
    // `maxText` bytes at most (0: any) of an element's text are held.
    TElementWalk(const TReaderConnection& c, std::int64_t maxText)
        : names_(c.XMLTableTag, c.XMLRecordTag), maxText_(maxText) {
        stack_.reserve(64);
    }

    // Pushes the element; true when it is a record element.
    bool Push(const xmlChar* prefix, const xmlChar* local) {
        TFrame f;
        f.name = names_.Of(prefix, local);
        f.number = count_++;
        const TFrame* parent = stack_.empty() ? nullptr : &stack_.back();
        if (!stack_.empty()) {
            EndRun(stack_.back());
        }
        bool record = false;
        if (parent && parent->inRecord) {
            f.inRecord = true;
        } else if (f.name->isTable && !(parent && parent->readRecords)) {
            f.readRecords = true;
        } else if (f.name->isRecord && parent && parent->readRecords) {
            f.inRecord = true;
            record = true;
        } else {
            f.readRecords = parent && parent->readRecords;
        }
        if (parent) {
            f.findRecords = parent->findRecords;
        }
        stack_.push_back(std::move(f));
        return record;
    }

    void Text(const char* utf8, int length) override {
        TFrame& f = stack_.back();
        f.hasChild = true;
        if (f.run == 0) {
            f.run = 1;
        }
        if (f.run == 1 && f.keepsText) {
            if (maxText_ > 0 && std::int64_t(run_.size()) + length > maxText_) {
                throw ReaderError(XmlMessages::LongText(f.name->text, maxText_));
            }
            run_.append(utf8, size_t(length));
        }
    }
    void OtherChild() override { EndRun(stack_.back()); }

    // Another child of the innermost element ends its run.
    void EndRun(TFrame& f) {
        f.hasChild = true;
        if (f.run == 1) {
            f.run = 2;
            TakeRun(f);
        }
    }
    // Gives the innermost element its run; called as it ends, too.
    void TakeRun(TFrame& f) {
        if (!run_.empty()) {
            f.text = QString::fromUtf8(run_.data(), qsizetype(run_.size()));
            run_.clear();
        }
    }

    TNames names_;
    std::vector<TFrame> stack_;
    std::int64_t count_ = 0;
    // The run of the innermost element while it lasts: only that one can be
    // in its run, as a child ends its parent's.
    std::string run_;
    std::int64_t maxText_ = 0;
};

// The first pass.
class TTagPass : public TElementWalk {
  public:
    TTagPass(const TReaderConnection& c, std::int64_t maxText, QStringList& tags,
             QHash<QString, int>& index, QHash<std::int64_t, QString>& ancestors)
        : TElementWalk(c, maxText), ignoreTags_(c.XMLIgnoreTags), tags_(tags), index_(index),
          ancestors_(ancestors) {}

    void StartElement(const xmlChar* prefix, const xmlChar* local) override {
        const bool parentCollects = !stack_.empty() && stack_.back().collect;
        const bool parentFinds = !stack_.empty() && stack_.back().findRecords;
        const bool record = Push(prefix, local);
        TFrame& f = stack_.back();
        if (stack_.size() >= 2 && stack_[stack_.size() - 2].name->isTable) {
            tableHasChildren_ = true;
        }
        f.findRecords = parentFinds;
        if (parentCollects) {
            AddTag(f.name);
            f.collect = true;
        } else if (f.name->isTable && !parentFinds) {
            if (ignoreTags_) {
                f.findRecords = true;
            } else {
                AddTag(f.name);
                ++max_;
                f.collect = true;
            }
        } else if (ignoreTags_ && f.name->isRecord && parentFinds) {
            ++max_;
            f.collect = true;
        }
        f.keepsText = !f.inRecord;
        if (record) {
            // Its ancestors up to the nearest table element give values.
            for (size_t k = stack_.size() - 1; k-- > 0;) {
                TFrame& a = stack_[k];
                const bool marked = a.needed;
                a.needed = true;
                if (a.name->isTable || marked) {
                    break;
                }
            }
        }
    }

    void EndElement() override {
        TFrame& f = stack_.back();
        TakeRun(f);
        if (f.needed) {
            ancestors_.insert(f.number, f.text);
        }
        stack_.pop_back();
    }

    // Only the elements above records keep text here.
    bool WantsChildren() const override { return stack_.empty() || stack_.back().keepsText; }

    std::int64_t Max() const { return max_; }

    // The tag of the job that the document lacks: the table's, or the
    // record's when a table holds elements and none of them is one. Empty
    // when the document has both, or a table without elements.
    QString MissingTag(const TReaderConnection& c) const {
        if (!names_.SawTable()) {
            return c.XMLTableTag;
        }
        return !names_.SawRecord() && tableHasChildren_ ? c.XMLRecordTag : QString();
    }
    const QStringList& Names() const { return names_.Names(); }

  private:
    void AddTag(TName* name) {
        if (name->inTagList) {
            return;
        }
        name->inTagList = true;
        const QString key = name->text.toCaseFolded();
        if (!index_.contains(key)) {
            index_.insert(key, int(tags_.size()));
            tags_ << name->text;
        }
    }

    const bool ignoreTags_;
    QStringList& tags_;
    QHash<QString, int>& index_;
    QHash<std::int64_t, QString>& ancestors_;
    std::int64_t max_ = 0;
    bool tableHasChildren_ = false;
};

// The second pass.
class TRowPass : public TElementWalk {
  public:
    TRowPass(TDataReader& reader, const TXmlSource& source,
             const QHash<std::int64_t, QString>& ancestors)
        : TElementWalk(reader.Connection(), reader.ValueSizeLimit()), reader_(reader), source_(source),
          ancestors_(ancestors), setByChild_(reader.Row().size()) {}

    void StartElement(const xmlChar* prefix, const xmlChar* local) override {
        const bool record = Push(prefix, local);
        if (record) {
            record_ = qsizetype(stack_.size()) - 1;
            for (TTrValue& v : reader_.Row()) {
                v.StrValue.clear();
                v.ValueIsNull = true;
            }
            std::fill(setByChild_.begin(), setByChild_.end(), false);
        }
        stack_.back().keepsText =
            record || (record_ >= 0 && qsizetype(stack_.size()) - 2 == record_);
    }

    void EndElement() override {
        TFrame& f = stack_.back();
        TakeRun(f);
        const auto depth = qsizetype(stack_.size()) - 1;
        if (record_ >= 0 && depth == record_ + 1) {
            const int k = Tag(f.name);
            if (k >= 0) {
                Store(k, f.text);
                setByChild_[size_t(k)] = true;
            }
        } else if (depth == record_) {
            record_ = -1;
            const TFrame record = std::move(f);
            stack_.pop_back();
            EmitRecord(record);
            return;
        }
        stack_.pop_back();
    }

    bool Stopped() const override { return reader_.AbortExecution; }

    // Text matters only in a record and its children.
    bool WantsChildren() const override {
        return record_ >= 0 && qsizetype(stack_.size()) - 2 <= record_;
    }

  private:
    int Tag(TName* name) {
        if (name->tag == -2) {
            name->tag = source_.TagIndex(name->text);
        }
        return name->tag;
    }

    void Store(int k, const QString& text) {
        TTrValue& v = reader_.Row()[size_t(k)];
        v.StrValue = text;
        v.ValueIsNull = text.isEmpty();
    }

    // A value of the record or an ancestor, unless a child gave one.
    void StoreAbove(TName* name, const QString& text) {
        const int k = Tag(name);
        if (k >= 0 && !setByChild_[size_t(k)]) {
            Store(k, text);
        }
    }

    // The children are stored as they end; the record's own value and its
    // ancestors' come under them, in the order record, parent, ..., table.
    void EmitRecord(const TFrame& record) {
        if (record.hasChild) {
            StoreAbove(record.name, record.text);
            for (auto k = stack_.size(); k-- > 0;) {
                const TFrame& a = stack_[k];
                StoreAbove(a.name, ancestors_.value(a.number));
                if (a.name->isTable) {
                    break;
                }
            }
        }
        reader_.ProcessRecord();
        reader_.SetPosition(reader_.CurRecNo());
        const TReaderConnection& c = reader_.Connection();
        if (!c.ReadAllData && reader_.CurRecNo() >= std::int64_t(c.NoOfRecordsToRead)) {
            reader_.LogRecordLimit(c.NoOfRecordsToRead);
            reader_.AbortExecution = true;
        }
    }

    TDataReader& reader_;
    const TXmlSource& source_;
    const QHash<std::int64_t, QString>& ancestors_;
    qsizetype record_ = -1;
    std::vector<bool> setByChild_;
};

}  // namespace

int TXmlSource::TagIndex(const QString& name) const {
    return FTagIndex.value(name.toCaseFolded(), -1);
}

template <typename Sink>
void TXmlSource::WalkDocument(Sink& sink) {
    if (FTransformed) {
        FEncoding = xml_source::WalkBytes(*FTransformed, XmlMessages::kTransformationOutput, sink,
                                          FEncoding);
    } else {
        FEncoding = xml_source::Walk(FFile, sink, FEncoding);
    }
}

void TXmlSource::LoadXMLDocument(TDataReader& reader) {
    const TReaderConnection& c = reader.Connection();
    FFile = UnquoteFileName(c.SourceFile);
    FEncoding = xml_source::TXmlEncoding::Detect;
    FTransformed.reset();
    if (c.XMLTransformationType != TXMLTransformationType::xttXSLT) {
        return;
    }
    QFile file(FFile);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ReaderError(XmlMessages::CannotRead(FFile, file.errorString()));
    }
    FTransformed = xml_source::TransformXml(file.readAll(), FFile, c.XMLTransformation);
}

bool TXmlSource::ScanDocument(TXmlEventSink& sink) {
    if (FTransformed) {
        return xml_source::ScanBytes(*FTransformed, sink, FEncoding);
    }
    return xml_source::Scan(FFile, sink, FEncoding);
}

bool TXmlSource::FindTags(TDataReader& reader, bool scan) {
    FXmlTagList.clear();
    FTagIndex.clear();
    FAncestorTexts.clear();
    TTagPass pass(reader.Connection(), reader.ValueSizeLimit(), FXmlTagList, FTagIndex,
                  FAncestorTexts);
    if (scan) {
        if (!ScanDocument(pass)) {
            return false;
        }
    } else {
        WalkDocument(pass);
    }
    reader.SetProgressMax(pass.Max());
    FMissingTag = pass.MissingTag(reader.Connection());
    if (!FMissingTag.isEmpty()) {
        FNames = pass.Names();
    }
    return true;
}

void TXmlSource::FindXMLTags(TDataReader& reader) {
    // The light scan reads most texts; the parser has the last word on the rest.
    if (!FindTags(reader, true)) {
        FindTags(reader, false);
    }
}

void TXmlSource::SetUpFields(TDataReader& reader) {
    const auto n = std::int32_t(FXmlTagList.size());
    reader.SetFieldCount(n);
    TFieldMaps& fields = reader.SourceFields();
    for (std::int32_t i = 0; i < n; ++i) {
        const QString& tag = FXmlTagList[i];
        const QString name =
            reader.KeepFieldNames ? tag : GetUniqueFieldName(fields, i, AddBrackets(tag));
        TTrValue& v = reader.Row()[size_t(i)];
        v.FieldID = i;
        v.FieldName = name;
        fields[size_t(i)].FieldName = name;
        TODBCFieldDesc& d = reader.FieldDescs[size_t(i)];
        d.FieldNo = i + 1;
        d.FieldName = name;
        d.DataType = QStringLiteral("STRING");
        d.Length = 40;
    }
}

void TXmlSource::ReadXMLNode(TDataReader& reader) {
    TRowPass pass(reader, *this, FAncestorTexts);
    WalkDocument(pass);
}

auto TXmlSource::LoadAndFindTags(TDataReader& reader) {
    auto release = qScopeGuard([this] {
        FTransformed.reset();
        FAncestorTexts.clear();
    });
    LoadXMLDocument(reader);
    FindXMLTags(reader);
    return release;
}

void TXmlSource::ReadXMLFile(TDataReader& reader) {
    reader.SetProgressMax(0);
    reader.ResetCounters();
    const auto release = LoadAndFindTags(reader);
    if (!FMissingTag.isEmpty()) {
        throw ReaderError(ReaderMessages::NotInSource(
            ReaderMessages::kTag, FMissingTag, FTransformed ? XmlMessages::kTransformationOutput : FFile,
            FNames));
    }
    SetUpFields(reader);
    ReadXMLNode(reader);
    reader.ProgressReport();
}

int TXmlSource::EstimateFields(TDataReader& reader) {
    const auto release = LoadAndFindTags(reader);
    return int(FXmlTagList.size());
}

namespace {

class TXMLRowReader : public TRowReader {
  public:
    void Read(TDataReader& reader) override { FSource.ReadXMLFile(reader); }
    int EstimateFields(TDataReader& reader) override { return FSource.EstimateFields(reader); }

  private:
    TXmlSource FSource;
};

}  // namespace

void RegisterXMLRowReader(TRowReaderRegistry& registry) {
    registry.Register(TRowReaderId::XML, [] { return std::make_unique<TXMLRowReader>(); });
}

}  // namespace kestrava
