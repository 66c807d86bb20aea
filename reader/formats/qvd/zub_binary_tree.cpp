/*
 * Appends texts to an array and maps each indexed text to its record's position; AddStringToArray
 * leaves the map alone, so a text appended that way is found only after AddToTree or RebuildTree.
 */
#include "reader/formats/qvd/zub_binary_tree.h"

namespace kestrava {

std::int32_t TZubBinaryTree::AddStringToArray(const QString& text) {
    treeNeedsRebuilding_ = true;
    const auto id = static_cast<std::int32_t>(data.size());
    data.push_back({id, text});
    return id;
}

std::int32_t TZubBinaryTree::AddStringToTree(const QString& text) {
    const std::int32_t id = AddStringToArray(text);
    AddToTree(id);
    return id;
}

bool TZubBinaryTree::AddToTree(std::int32_t id) {
    // emplace keeps an existing entry, so equal texts resolve to the ID indexed first.
    return index_.emplace(data[static_cast<size_t>(id)].StrValue, id).second;
}

std::int32_t TZubBinaryTree::IndexOf(const QString& text) const {
    const auto it = index_.find(text);
    return it == index_.end() ? -1 : it->second;
}

void TZubBinaryTree::RebuildTree() {
    index_.clear();
    for (const TTreeRecord& r : data) {
        index_.emplace(r.StrValue, r.ID);
    }
    treeNeedsRebuilding_ = false;
}

void TZubBinaryTree::ResetDATA() {
    index_.clear();
    data.clear();
    treeNeedsRebuilding_ = false;
}

}  // namespace kestrava
