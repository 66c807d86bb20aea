// The image lists of the tools module: icons by index, as tool bars, menus,
// completion lists and log grids name them. Only some indices are fixed
// (below); a window that needs further pictures adds them at indices of its
// own. An index without a picture gives a null icon.
//
// Threading: main thread only.
#pragma once

#include <QIcon>
#include <QSize>
#include <map>

namespace kestrava::shell {

// Fixed indices of TdmTools::Images.
inline constexpr int kImageFunction = 135;
inline constexpr int kImageKeyword = 203;
inline constexpr int kImageTableName = 204;
inline constexpr int kImageWorkbenchTable = 227;
// Fixed indices of TdmTools::ilLog.
inline constexpr int kLogImageOK = 0;
inline constexpr int kLogImageWarning = 1;
inline constexpr int kLogImageError = 2;

class TImageList {
  public:
    explicit TImageList(QSize size = QSize(16, 16)) : size_(size) {}
    QSize Size() const { return size_; }
    // One past the highest index that holds a picture.
    int Count() const { return icons_.empty() ? 0 : icons_.rbegin()->first + 1; }
    bool Has(int index) const { return icons_.count(index) != 0; }
    QIcon Icon(int index) const;
    void SetIcon(int index, const QIcon& icon) { icons_[index] = icon; }

  private:
    QSize size_;
    std::map<int, QIcon> icons_;
};

// Draws the fixed pictures into the main list and the log list.
void FillMainImages(TImageList& images);
void FillLogImages(TImageList& images);

}  // namespace kestrava::shell
