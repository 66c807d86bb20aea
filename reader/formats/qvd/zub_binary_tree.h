// TZubBinaryTree: the distinct texts of one QVD field in order of first
// appearance (`data`, record ID = index), with an ordered index over them for
// IndexOf. Texts compare ordinally, letter case included.
//
// Threading: one owner, one thread; no locking.
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <vector>

namespace kestrava {

struct TTreeRecord {
    std::int32_t ID = 0;
    QString StrValue;
};

using TTreeRecords = std::vector<TTreeRecord>;

class TZubBinaryTree {
  public:
    TTreeRecords data;

    std::int32_t Count() const { return static_cast<std::int32_t>(data.size()); }
    // Records were appended that the index does not hold yet.
    bool TreeNeedsRebilding() const { return treeNeedsRebuilding_; }

    // Appends a record for `text` to `data` (not to the index); returns its ID.
    std::int32_t AddStringToArray(const QString& text);
    // AddStringToArray, then AddToTree of the new record; returns its ID.
    std::int32_t AddStringToTree(const QString& text);
    // Indexes record `id` of `data`; false when its text is indexed already.
    bool AddToTree(std::int32_t id);
    // The ID of the indexed record with this text, or -1.
    std::int32_t IndexOf(const QString& text) const;
    // Indexes the records of `data` anew, in array order.
    void RebuildTree();
    // Empties the index and `data`.
    void ResetDATA();

  private:
    std::map<QString, std::int32_t> index_;
    bool treeNeedsRebuilding_ = false;
};

}  // namespace kestrava
