// SPDX-License-Identifier: Apache-2.0
#include <QCoreApplication>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <utility>

#include "QtConvert.h"
#include "QtScreen.h"
#include "app/Canvas.h"

namespace ravo {
namespace {

// Reports a click on a list's viewport with the row under it, -1 for empty space.
class ClickFilter : public QObject {
 public:
  // The filter is parented to the view, so it is deleted together with the view.
  ClickFilter(QAbstractItemView* view, std::function<void(int)> onClick)
      : QObject(view), view_(view), onClick_(std::move(onClick)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const QModelIndex index = view_->indexAt(mouse->position().toPoint());
      const int row = index.isValid() ? index.row() : -1;
      // The callback runs after Qt has finished handling the click, with the view as context so it
      // is dropped if the view is gone. It holds its own copy of onClick_.
      QTimer::singleShot(0, view_, [cb = onClick_, row] { cb(row); });
    }
    // Returning false lets the view still select and handle the click itself.
    return false;
  }

 private:
  QAbstractItemView* view_;
  std::function<void(int)> onClick_;
};

// Up and Down leave a field for the previous or next control, as Tab does: a field has no lines
// to move between.
class ArrowsMoveFocus : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress)
      return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down)
      return false;
    // Down is sent as Tab and Up as Shift+Backtab to the field itself, so focus moves in the usual
    // tab order. Returning true keeps the arrow from reaching the field.
    QKeyEvent tab(QEvent::KeyPress, key == Qt::Key_Down ? Qt::Key_Tab : Qt::Key_Backtab,
                  key == Qt::Key_Down ? Qt::NoModifier : Qt::ShiftModifier);
    QCoreApplication::sendEvent(watched, &tab);
    return true;
  }
};

}  // namespace

void QtScreen::CreateEdit(const EditSpec& control) {
  auto* edit = new QLineEdit(area_);
  edit->setGeometry(ToQRect(control.box));
  edit->setMaxLength(control.maxLength);
  if (control.digitsOnly) {
    // The pattern accepts only digits, and an empty field is still allowed.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
  }
  if (control.masked)
    edit->setEchoMode(QLineEdit::Password);
  if (control.centred)
    edit->setAlignment(Qt::AlignCenter);
  // The font size is three fifths of the box height, with 12 as the least. For example, a box 30
  // high gives 18, and a box 15 high gives 9, which is raised to 12.
  edit->setFont(SystemFont(std::max(12, control.box.Height() * 3 / 5), 400));
  edit->installEventFilter(new ArrowsMoveFocus(edit));
  edit->show();
  // A second edit with the same id replaces the first in edits_, and both stay in order_.
  edits_[control.id] = edit;
  // order_ keeps the controls in the order they were made.
  order_.push_back(edit);
}

std::u16string QtScreen::EditText(int id) const {
  const auto it = edits_.find(id);
  // An unknown id gives an empty string. SetEditText and SetFocus below ignore unknown ids.
  return it == edits_.end() ? std::u16string() : FromQ(it->second->text());
}

void QtScreen::SetEditText(int id, std::u16string_view text) {
  if (const auto it = edits_.find(id); it != edits_.end())
    it->second->setText(ToQ(text));
}

void QtScreen::SetFocus(int id) {
  if (const auto it = edits_.find(id); it != edits_.end())
    it->second->setFocus();
}

void QtScreen::CreateButton(const ButtonSpec& control) {
  auto* button = new QPushButton(ToQ(control.label), area_);
  button->setGeometry(ToQRect(control.box));
  button->setFont(SystemFont(Scaled(size_, 13), kFontWeightBold));
  button->setAccessibleName(ToQ(control.label));
  // Outside a dialog a button takes no focus from the mouse alone; the keyboard reaches it.
  button->setFocusPolicy(Qt::StrongFocus);
  const int id = control.id;
  // The id is copied into the lambda. With the button as context, the connection ends when the
  // button is deleted.
  QObject::connect(button, &QPushButton::clicked, button,
                   [this, id] { Deliver([&] { screen_.OnCommand(id); }); });
  button->show();
  order_.push_back(button);
}

void QtScreen::CreateList(const ListSpec& control) {
  QAbstractItemView* view = nullptr;
  // Icon mode gives a wrapping grid of 45-pixel icons. Any other mode gives a flat single-column
  // tree with a heading.
  if (control.mode == ListMode::kIcons) {
    auto* list = new QListWidget(area_);
    list->setViewMode(QListView::IconMode);
    list->setIconSize(QSize(45, 45));
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Adjust);
    list->setWrapping(true);
    list->setWordWrap(true);
    list->setSpacing(4);
    // Grid cells are 74 by 80 units, scaled to the screen like the fonts.
    list->setGridSize(QSize(Scaled(size_, 74), Scaled(size_, 80)));
    list->setFont(SystemFont(Scaled(size_, 12), 400));
    list->setFrameShape(QFrame::NoFrame);
    list->setAccessibleName(ToQ(texts_.Get(TextId::kNameServiceList)));
    view = list;
  } else {
    auto* tree = new QTreeWidget(area_);
    tree->setColumnCount(1);
    tree->setHeaderLabels({ToQ(control.columnHeading)});
    tree->header()->resizeSection(0, control.columnWidth);
    // No root decoration means no expand arrows, so the tree looks like a plain list.
    tree->setRootIsDecorated(false);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setFont(SystemFont(Scaled(size_, 13), 400));
    tree->setAccessibleName(ToQ(control.columnHeading));
    view = tree;
  }
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setGeometry(ToQRect(control.box));
  // A click on the viewport reports the row under it, or -1 for empty space, to OnListClick.
  view->viewport()->installEventFilter(new ClickFilter(
      view, [this, id = control.id](int row) { Deliver([&] { screen_.OnListClick(id, row); }); }));
  QObject::connect(view, &QAbstractItemView::activated, view,
                   [this, id = control.id](const QModelIndex& i) {
                     Deliver([&] { screen_.OnListClick(id, i.row()); });
                   });
  // The keyboard's highlight is the item the OK key acts on.
  QObject::connect(
      view->selectionModel(), &QItemSelectionModel::currentChanged, view,
      [this, id = control.id](const QModelIndex& current) {
        // Each move of the current item reports its row to OnListSelect, or -1 when there is none.
        Deliver([&] { screen_.OnListSelect(id, current.isValid() ? current.row() : -1); });
      });
  view->show();
  lists_[control.id] = view;
  order_.push_back(view);
}

// Only lists can be moved; an id that is not a list is ignored.
void QtScreen::MoveControl(int id, const Rect& box) {
  if (const auto it = lists_.find(id); it != lists_.end())
    it->second->setGeometry(ToQRect(box));
}

// Each item's image indexes images. A negative or out-of-range index leaves the row without an
// icon, and tree lists ignore images.
void QtScreen::SetListItems(int id, std::vector<ListItem> items, std::vector<Bitmap> images) {
  const auto it = lists_.find(id);
  if (it == lists_.end())
    return;
  QAbstractItemView* view = it->second;
  // A refill keeps the highlight where it was, so that the keyboard does not start over.
  const int current = view->currentIndex().isValid() ? view->currentIndex().row() : -1;
  // Updates stay off during the refill so rows do not appear one by one. The explicit repaint
  // after turning them back on shows the whole result at once.
  view->setUpdatesEnabled(false);
  // The widget's kind, chosen in CreateList, decides how rows are built.
  if (auto* list = dynamic_cast<QListWidget*>(it->second)) {
    list->clear();
    for (const ListItem& item : items) {
      auto* row = new QListWidgetItem(ToQ(item.text), list);
      if (item.image >= 0 && item.image < static_cast<int>(images.size())) {
        // Images are scaled to 45 by 45, the icon size set in CreateList.
        row->setIcon(QIcon(QPixmap::fromImage(
            ToImage(images[static_cast<std::size_t>(item.image)], true).scaled(45, 45))));
      }
    }
  } else if (auto* tree = dynamic_cast<QTreeWidget*>(it->second)) {
    tree->clear();
    for (const ListItem& item : items)
      new QTreeWidgetItem(tree, QStringList{ToQ(item.text)});
  }
  // The old highlight is restored only if that row still exists. For example, with row 5
  // highlighted and a refill of 3 items, no row is restored.
  if (current >= 0 && current < view->model()->rowCount())
    view->setCurrentIndex(view->model()->index(current, 0));
  view->setUpdatesEnabled(true);
  view->repaint();
}

void QtScreen::CreateProgress(const ProgressSpec& control) {
  auto* bar = new QProgressBar(area_);
  bar->setGeometry(ToQRect(control.box));
  // Positions are percentages. QProgressBar ignores a value outside 0 to 100.
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  bar->show();
  progress_[control.id] = bar;
}

void QtScreen::SetProgress(int id, int position) {
  if (const auto it = progress_.find(id); it != progress_.end()) {
    it->second->setValue(position);
    // Repaints at once instead of waiting for the event loop to get round to it.
    it->second->repaint();
  }
}

}  // namespace ravo
