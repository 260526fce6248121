// SPDX-License-Identifier: Apache-2.0
// Icon lists whose pictures are made only when the list paints their items: a list of thousands
// of services reads, decodes and converts only the few logos on screen.

#include <QIcon>
#include <QListWidget>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <memory>
#include <optional>
#include <utility>

#include "QtConvert.h"
#include "QtScreen.h"

namespace ravo {
namespace {

constexpr int kIconSide = 45;

class LazyIconItem : public QListWidgetItem {
 public:
  LazyIconItem(const QString& text, QListWidget* list,
               std::shared_ptr<const ListImageSource> source, int image)
      : QListWidgetItem(text, list), source_(std::move(source)), image_(image) {}

  bool HasImage() const { return image_ >= 0; }
  bool Loaded() const { return icon_.has_value(); }

  // Made once; the item keeps it for as long as it lives.
  void Load() const {
    if (icon_ || image_ < 0)
      return;
    icon_ =
        QIcon(QPixmap::fromImage(ToImage((*source_)(image_), true).scaled(kIconSide, kIconSide)));
  }

  QVariant data(int role) const override {
    if (role == Qt::DecorationRole && HasImage())
      return icon_ ? QVariant(*icon_) : QVariant();
    return QListWidgetItem::data(role);
  }

 private:
  std::shared_ptr<const ListImageSource> source_;
  int image_;
  mutable std::optional<QIcon> icon_;
};

// Loads an item's picture just before painting it; sizes every item as if its picture were there,
// so the layout is the same before and after.
class LazyIconDelegate : public QStyledItemDelegate {
 public:
  explicit LazyIconDelegate(QListWidget* list) : QStyledItemDelegate(list), list_(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (const LazyIconItem* item = ItemAt(index))
      item->Load();
    QStyledItemDelegate::paint(painter, option, index);
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const LazyIconItem* item = ItemAt(index);
    if (item != nullptr && item->HasImage() && !item->Loaded()) {
      option->features |= QStyleOptionViewItem::HasDecoration;
      option->decorationSize = QSize(kIconSide, kIconSide);
    }
  }

 private:
  const LazyIconItem* ItemAt(const QModelIndex& index) const {
    return dynamic_cast<const LazyIconItem*>(list_->item(index.row()));
  }

  QListWidget* list_;
};

}  // namespace

void QtScreen::SetListItemsLazily(int id, std::vector<ListItem> items, ListImageSource images) {
  const auto it = lists_.find(id);
  if (it == lists_.end())
    return;
  auto* list = dynamic_cast<QListWidget*>(it->second);
  if (list == nullptr) {
    SetListItems(id, std::move(items), {});
    return;
  }
  if (dynamic_cast<LazyIconDelegate*>(list->itemDelegate()) == nullptr)
    list->setItemDelegate(new LazyIconDelegate(list));
  const auto source = std::make_shared<const ListImageSource>(std::move(images));
  list->setUpdatesEnabled(false);
  list->clear();
  for (const ListItem& item : items)
    new LazyIconItem(ToQ(item.text), list, source, item.image);
  list->setUpdatesEnabled(true);
  list->repaint();
}

}  // namespace ravo
