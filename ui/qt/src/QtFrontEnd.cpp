#include "qtui/QtFrontEnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFont>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include "IconImage.h"
#include "app/Profile.h"
#include "app/Resources.h"

namespace ravo {
namespace {

constexpr char kFontFace[] = "굴림";

QString ToQ(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string FromQ(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<std::size_t>(text.size()));
}

QImage ToImage(const Bitmap& bitmap, bool blackTransparent) {
  QImage image(bitmap.width, bitmap.height,
               blackTransparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < bitmap.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < bitmap.width; ++x) {
      const std::uint32_t rgb = bitmap.At(x, y);
      line[x] = (blackTransparent && rgb == 0) ? 0u : (0xFF000000u | rgb);
    }
  }
  return image;
}

QRect ToQRect(const Rect& r) {
  return QRect(r.left, r.top, r.Width(), r.Height());
}

// Control texts grow with the handset: the large profiles have twice the pixels.
int Scaled(Size screen, int pixels) {
  return screen.width >= 480 ? pixels * 8 / 5 : pixels;
}

QFont SystemFont(int pixelHeight, int weight) {
  QFont font(QString::fromUtf8(kFontFace));
  font.setPixelSize(std::max(1, pixelHeight));
  font.setWeight(weight >= kFontWeightBold ? QFont::Bold : QFont::Normal);
  return font;
}

// Drawing on a QImage with the handset's text and bitmap rules.
class QtSurface : public Surface {
 public:
  QtSurface(QPainter& painter, Size size) : painter_(painter), size_(size) {}

  Size ClientSize() const override { return size_; }

  void FillRect(const Rect& box, Color color) override {
    painter_.fillRect(ToQRect(box), QColor(color.red, color.green, color.blue));
  }

  void DrawText(int height, Color color, int weight, const Rect& box, unsigned format,
                std::u16string_view text, TextRole) override {
    painter_.setFont(SystemFont(height, weight));
    painter_.setPen(QColor(color.red, color.green, color.blue));
    const int align = Qt::AlignTop | ((format & kTextCenter) ? Qt::AlignHCenter : Qt::AlignLeft);
    // Lines break only at "\n" and follow each other at the font's height, as on the handset,
    // whose layouts give a two-line text a box twice the font's height (this machine's fonts
    // would space them wider); what does not fit the box is clipped.
    int top = box.top;
    for (std::size_t start = 0; start <= text.size();) {
      const std::size_t end = std::min(text.find(u'\n', start), text.size());
      if (top >= box.bottom)
        break;
      painter_.drawText(QRect(box.left, top, box.Width(), box.bottom - top), align,
                        ToQ(text.substr(start, end - start)));
      top += height;
      start = end + 1;
    }
  }

  void StretchBitmap(const Bitmap& bitmap, int x, int y, int width, int height) override {
    painter_.drawImage(QRect(x, y, width, height), ToImage(bitmap, false));
  }

 private:
  QPainter& painter_;
  Size size_;
};

class QtBuffer : public OffscreenBuffer {
 public:
  explicit QtBuffer(Size size)
      : image_(std::max(1, size.width), std::max(1, size.height), QImage::Format_RGB32),
        size_(size) {}

  Surface& Draw() override {
    if (!painter_.isActive())
      painter_.begin(&image_);
    surface_.emplace(painter_, size_);
    return *surface_;
  }

  const QImage& Finish() {
    if (painter_.isActive())
      painter_.end();
    return image_;
  }

 private:
  QImage image_;
  Size size_;
  QPainter painter_;
  std::optional<QtSurface> surface_;
};

class QtPaintTarget : public PaintTarget {
 public:
  QtPaintTarget(QPainter& window, Size client) : window_(window), client_(client) {}

  Size ClientSize() const override { return client_; }
  std::unique_ptr<OffscreenBuffer> CreateCompatibleBuffer(Size size) override {
    return std::make_unique<QtBuffer>(size);
  }
  void CopyToWindow(OffscreenBuffer& buffer) override {
    window_.drawImage(0, 0, static_cast<QtBuffer&>(buffer).Finish());
  }

 private:
  QPainter& window_;
  Size client_;
};

const char kBarStyle[] =
    "QWidget#softkeys { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3a4a64, "
    "stop:1 #1b2434); }"
    "QPushButton { color: white; background: transparent; border: none; font-weight: bold; }"
    "QPushButton:pressed { background: #54688c; }"
    "QPushButton:disabled { color: white; }";

// The soft-key bar: a left key and a right key, the right one possibly opening a popup.
class SoftKeyBar : public QWidget {
 public:
  SoftKeyBar(QWidget* parent, Size screen) : QWidget(parent), screen_(screen) {
    setObjectName("softkeys");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(kBarStyle);
    const int h = SoftKeyBarHeight(screen);
    setGeometry(0, screen.height - h, screen.width, h);
    left_ = new QPushButton(this);
    right_ = new QPushButton(this);
    const QFont font = SystemFont(h * 11 / 20, kFontWeightBold);
    left_->setFont(font);
    right_->setFont(font);
    left_->setGeometry(0, 0, screen.width / 2, h);
    right_->setGeometry(screen.width / 2, 0, screen.width - screen.width / 2, h);
    left_->setFocusPolicy(Qt::NoFocus);
    right_->setFocusPolicy(Qt::NoFocus);
    left_->hide();
    right_->hide();
  }

  // command(0) means an inert key; the popup entries run their own commands.
  void Set(const MenuResource& menu, const std::function<void(int)>& command) {
    Configure(left_, menu.left, command);
    if (menu.right)
      Configure(right_, *menu.right, command);
  }

  // Screens without soft keys get the platform's OK key on the right.
  void SetOkOnly(const std::function<void()>& ok) {
    right_->setText(QStringLiteral("확인"));
    right_->show();
    QObject::connect(right_, &QPushButton::clicked, right_, ok);
  }

  void PressLeft() {
    if (left_->isVisible())
      left_->click();
  }
  void PressRight() {
    if (right_->isVisible())
      right_->click();
  }

 private:
  void Configure(QPushButton* button, const SoftKey& key, const std::function<void(int)>& command) {
    button->setText(ToQ(key.label));
    button->show();
    if (!key.popup.empty()) {
      auto* menu = new QMenu(button);
      menu->setFont(SystemFont(Scaled(screen_, 13), 400));
      for (const MenuEntry& entry : key.popup) {
        if (entry.command == 0) {
          menu->addSeparator();
          continue;
        }
        const int id = entry.command;
        menu->addAction(ToQ(entry.label), [command, id] { command(id); });
      }
      QObject::connect(button, &QPushButton::clicked, button, [button, menu] {
        const QSize size = menu->sizeHint();
        menu->popup(button->mapToGlobal(QPoint(button->width() - size.width(), -size.height())));
      });
    } else if (key.command != 0) {
      const int id = key.command;
      QObject::connect(button, &QPushButton::clicked, button, [command, id] { command(id); });
    }
  }

  Size screen_;
  QPushButton* left_;
  QPushButton* right_;
};

}  // namespace

// The main window: the view with the frame's command bar, and the modal screens on top of it.
class HandsetWindow : public QWidget {
 public:
  explicit HandsetWindow(Size screen) : screen_(screen) {
    setWindowTitle(QStringLiteral("RAVO"));
    setFixedSize(screen.width, screen.height);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
  }

  void SetView(MainViewWindow* view) { view_ = view; }
  void SetMinimizeHandler(std::function<void()> handler) { onMinimize_ = std::move(handler); }
  SoftKeyBar* Bar() {
    if (bar_ == nullptr)
      bar_ = new SoftKeyBar(this, screen_);
    return bar_;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (view_ == nullptr)
      return;
    QPainter painter(this);
    QtPaintTarget target(painter, Size{width(), height() - SoftKeyBarHeight(screen_)});
    view_->OnPaint(target);
  }

  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
      // Back to the foreground first, so the prompt is seen.
      QTimer::singleShot(0, this, [this] { Minimized(); });
    }
  }

  // The close button minimises, which asks whether to quit.
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    QTimer::singleShot(0, this, [this] { Minimized(); });
  }

 private:
  void Minimized() {
    showNormal();
    raise();
    activateWindow();
    if (onMinimize_)
      onMinimize_();
  }

  Size screen_;
  MainViewWindow* view_ = nullptr;
  SoftKeyBar* bar_ = nullptr;
  std::function<void()> onMinimize_;
};

namespace {

// The drawing area of a screen; its controls are its children.
class ClientArea : public QWidget {
 public:
  ClientArea(QWidget* parent, Screen& screen, Size size) : QWidget(parent), screen_(screen) {
    setGeometry(0, 0, size.width, size.height);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (screen_.SelfDrawn()) {
      QtPaintTarget target(painter, Size{width(), height()});
      screen_.OnPaint(target);
      return;
    }
    // A template dialog: white with its caption at the top.
    painter.fillRect(rect(), Qt::white);
    const Size screen{width(), height()};
    const int strip = Scaled(screen, 26);
    painter.fillRect(QRect(0, 0, width(), strip), QColor(0x12, 0x30, 0x6B));
    painter.setPen(Qt::white);
    painter.setFont(SystemFont(Scaled(screen, 14), kFontWeightBold));
    painter.drawText(QRect(8, 0, width() - 16, strip), Qt::AlignVCenter | Qt::AlignLeft,
                     ToQ(screen_.Caption()));
  }

  void mousePressEvent(QMouseEvent* event) override {
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
      screen_.OnTap();
  }

 private:
  Screen& screen_;
};

}  // namespace

// One running screen: its widget, controls, timers and the loop that waits for it.
class QtScreen : public ScreenWindow {
 public:
  QtScreen(HandsetWindow& window, Screen& screen, Size size) : screen_(screen), size_(size) {
    widget_ = new QWidget(&window);
    widget_->setGeometry(0, 0, size.width, size.height);
    widget_->setAutoFillBackground(true);
    const int bar = SoftKeyBarHeight(size);
    area_ = new ClientArea(widget_, screen, Size{size.width, size.height - bar});
    bar_ = new SoftKeyBar(widget_, size);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), widget_);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(esc, &QShortcut::activated, widget_,
                     [this] { Deliver([&] { screen_.OnCancel(); }); });
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
      auto* ok = new QShortcut(QKeySequence(key), widget_);
      ok->setContext(Qt::WidgetWithChildrenShortcut);
      QObject::connect(ok, &QShortcut::activated, widget_,
                       [this] { Deliver([&] { screen_.OnOk(); }); });
    }
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), widget_);
    QObject::connect(f1, &QShortcut::activated, widget_, [this] { bar_->PressLeft(); });
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), widget_);
    QObject::connect(f2, &QShortcut::activated, widget_, [this] { bar_->PressRight(); });
  }

  ~QtScreen() override {
    for (auto& [id, timer] : timers_)
      timer->stop();
    widget_->hide();
    widget_->deleteLater();
  }

  void Show() {
    if (!hasSoftKeys_)
      bar_->SetOkOnly([this] { Deliver([&] { screen_.OnOk(); }); });
    widget_->show();
    widget_->raise();
    widget_->setFocus();
    if (QWidget* first = FirstFocus())
      first->setFocus();
  }

  DialogResult Wait() {
    if (!result_) {
      QEventLoop loop;
      loop_ = &loop;
      loop.exec();
      loop_ = nullptr;
    }
    return result_.value_or(DialogResult::kCancel);
  }

  QWidget* Widget() { return widget_; }
  bool Ended() const { return result_.has_value(); }

  void CreateEdit(const EditSpec& control) override {
    auto* edit = new QLineEdit(area_);
    edit->setGeometry(ToQRect(control.box));
    edit->setMaxLength(control.maxLength);
    if (control.digitsOnly) {
      edit->setValidator(
          new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
      edit->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    if (control.masked)
      edit->setEchoMode(QLineEdit::Password);
    if (control.centred)
      edit->setAlignment(Qt::AlignCenter);
    edit->setFont(SystemFont(std::max(12, control.box.Height() * 3 / 5), 400));
    edit->show();
    edits_[control.id] = edit;
    order_.push_back(edit);
  }

  std::u16string EditText(int id) const override {
    const auto it = edits_.find(id);
    return it == edits_.end() ? std::u16string() : FromQ(it->second->text());
  }

  void SetEditText(int id, std::u16string_view text) override {
    if (const auto it = edits_.find(id); it != edits_.end())
      it->second->setText(ToQ(text));
  }

  void SetFocus(int id) override {
    if (const auto it = edits_.find(id); it != edits_.end())
      it->second->setFocus();
  }

  void CreateButton(const ButtonSpec& control) override {
    auto* button = new QPushButton(ToQ(control.label), area_);
    button->setGeometry(ToQRect(control.box));
    button->setFont(SystemFont(Scaled(size_, 13), kFontWeightBold));
    const int id = control.id;
    QObject::connect(button, &QPushButton::clicked, button,
                     [this, id] { Deliver([&] { screen_.OnCommand(id); }); });
    button->show();
    order_.push_back(button);
  }

  void CreateList(const ListSpec& control) override {
    QAbstractItemView* view = nullptr;
    if (control.mode == ListMode::kIcons) {
      auto* list = new QListWidget(area_);
      list->setViewMode(QListView::IconMode);
      list->setIconSize(QSize(45, 45));
      list->setMovement(QListView::Static);
      list->setResizeMode(QListView::Adjust);
      list->setWrapping(true);
      list->setWordWrap(true);
      list->setSpacing(4);
      list->setGridSize(QSize(Scaled(size_, 74), Scaled(size_, 80)));
      list->setFont(SystemFont(Scaled(size_, 12), 400));
      list->setFrameShape(QFrame::NoFrame);
      view = list;
    } else {
      auto* tree = new QTreeWidget(area_);
      tree->setColumnCount(1);
      tree->setHeaderLabels({ToQ(control.columnHeading)});
      tree->header()->resizeSection(0, control.columnWidth);
      tree->setRootIsDecorated(false);
      tree->setSelectionBehavior(QAbstractItemView::SelectRows);
      tree->setFont(SystemFont(Scaled(size_, 13), 400));
      view = tree;
    }
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setGeometry(ToQRect(control.box));
    view->viewport()->installEventFilter(new ClickFilter(view, [this, id = control.id](int row) {
      Deliver([&] { screen_.OnListClick(id, row); });
    }));
    QObject::connect(view, &QAbstractItemView::activated, view,
                     [this, id = control.id](const QModelIndex& i) {
                       Deliver([&] { screen_.OnListClick(id, i.row()); });
                     });
    view->show();
    lists_[control.id] = view;
    order_.push_back(view);
  }

  void MoveControl(int id, const Rect& box) override {
    if (const auto it = lists_.find(id); it != lists_.end())
      it->second->setGeometry(ToQRect(box));
  }

  void SetListItems(int id, std::vector<ListItem> items, std::vector<Bitmap> images) override {
    const auto it = lists_.find(id);
    if (it == lists_.end())
      return;
    it->second->setUpdatesEnabled(false);
    if (auto* list = dynamic_cast<QListWidget*>(it->second)) {
      list->clear();
      for (const ListItem& item : items) {
        auto* row = new QListWidgetItem(ToQ(item.text), list);
        if (item.image >= 0 && item.image < static_cast<int>(images.size())) {
          row->setIcon(QIcon(QPixmap::fromImage(
              ToImage(images[static_cast<std::size_t>(item.image)], true).scaled(45, 45))));
        }
      }
    } else if (auto* tree = dynamic_cast<QTreeWidget*>(it->second)) {
      tree->clear();
      for (const ListItem& item : items)
        new QTreeWidgetItem(tree, QStringList{ToQ(item.text)});
    }
    it->second->setUpdatesEnabled(true);
    it->second->repaint();
  }

  void CreateProgress(const ProgressSpec& control) override {
    auto* bar = new QProgressBar(area_);
    bar->setGeometry(ToQRect(control.box));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->show();
    progress_[control.id] = bar;
  }

  void SetProgress(int id, int position) override {
    if (const auto it = progress_.find(id); it != progress_.end()) {
      it->second->setValue(position);
      it->second->repaint();
    }
  }

  void SetSoftKeys(int menuId) override {
    if (const MenuResource* menu = FindMenu(menuId)) {
      bar_->Set(*menu, [this](int command) { Deliver([&] { screen_.OnCommand(command); }); });
      hasSoftKeys_ = true;
    }
  }

  void SetTimer(int id, int millis) override {
    QTimer*& timer = timers_[id];
    if (timer == nullptr) {
      timer = new QTimer(widget_);
      QObject::connect(timer, &QTimer::timeout, widget_,
                       [this, id] { Deliver([&] { screen_.OnTimer(id); }); });
    }
    timer->start(millis);
  }

  void KillTimer(int id) override {
    if (const auto it = timers_.find(id); it != timers_.end())
      it->second->stop();
  }

  void Invalidate() override { area_->update(); }
  void InvalidateRect(const Rect& box) override { area_->update(ToQRect(box)); }
  void UpdateNow() override {
    area_->repaint();
    for (auto& [id, bar] : progress_)
      bar->repaint();
  }

  void EndDialog(DialogResult result) override {
    if (result_)
      return;
    result_ = result;
    for (auto& [id, timer] : timers_)
      timer->stop();
    if (loop_ != nullptr)
      loop_->quit();
  }

 private:
  // Reports a click on a list's viewport with the row under it, -1 for empty space.
  class ClickFilter : public QObject {
   public:
    ClickFilter(QAbstractItemView* view, std::function<void(int)> onClick)
        : QObject(view), view_(view), onClick_(std::move(onClick)) {}

   protected:
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = view_->indexAt(mouse->position().toPoint());
        const int row = index.isValid() ? index.row() : -1;
        QTimer::singleShot(0, view_, [cb = onClick_, row] { cb(row); });
      }
      return false;
    }

   private:
    QAbstractItemView* view_;
    std::function<void(int)> onClick_;
  };

  // Nothing reaches a screen that has already ended.
  template <typename F>
  void Deliver(F&& f) {
    if (!result_)
      f();
  }

  QWidget* FirstFocus() {
    for (QWidget* w : order_) {
      if (w->focusPolicy() != Qt::NoFocus)
        return w;
    }
    return nullptr;
  }

  Screen& screen_;
  Size size_;
  QWidget* widget_;
  ClientArea* area_;
  SoftKeyBar* bar_;
  bool hasSoftKeys_ = false;
  std::map<int, QLineEdit*> edits_;
  std::map<int, QAbstractItemView*> lists_;
  std::map<int, QProgressBar*> progress_;
  std::map<int, QTimer*> timers_;
  std::vector<QWidget*> order_;
  std::optional<DialogResult> result_;
  QEventLoop* loop_ = nullptr;
};

class QtApplicationHolder {
 public:
  QtApplicationHolder(int& argc, char** argv) : app(argc, argv) {}
  QApplication app;
};

QtFrontEnd::QtFrontEnd(Size screen, int& argc, char** argv)
    : screen_(screen), app_(std::make_unique<QtApplicationHolder>(argc, argv)) {
  // The handset's font, with the Korean faces this machine has standing in for it.
  QFont::insertSubstitutions(QString::fromUtf8(kFontFace),
                             {QStringLiteral("NanumGothic"), QStringLiteral("NanumBarunGothic"),
                              QStringLiteral("Noto Sans CJK KR"), QStringLiteral("UnDotum"),
                              QStringLiteral("Baekmuk Gulim"), QStringLiteral("DejaVu Sans")});
  // The icon is drawn here too, so the window has it even where no desktop entry is installed.
  QApplication::setWindowIcon(WindowIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral(RAVO_APP_ID));
  window_ = std::make_unique<HandsetWindow>(screen);
}

QtFrontEnd::~QtFrontEnd() = default;

DialogResult QtFrontEnd::RunModal(Screen& screen) {
  QtScreen running(*window_, screen, screen_);
  stack_.push_back(&running);
  screen.Attach(&running);
  screen.OnInit();
  running.Show();
  DialogResult result = DialogResult::kCancel;
  if (!captureDir_.empty()) {
    QCoreApplication::processEvents();
    running.Widget()->repaint();
    const std::string path = captureDir_ + "/" + screen.ClassName() + ".png";
    if (window_->grab().save(QString::fromStdString(path), "PNG"))
      captured_.push_back(path);
    running.EndDialog(DialogResult::kCancel);
  } else {
    result = running.Wait();
  }
  stack_.pop_back();
  screen.Attach(nullptr);
  return result;
}

MsgResult QtFrontEnd::MessageBox(std::u16string_view text, MsgButtons buttons, MsgIcon icon) {
  if (!captureDir_.empty())
    return buttons == MsgButtons::kOk ? MsgResult::kOk : MsgResult::kNo;
  QMessageBox box(window_.get());
  box.setWindowTitle(QStringLiteral("RAVO"));
  box.setText(ToQ(text));
  box.setFont(SystemFont(13, 400));
  switch (icon) {
    case MsgIcon::kNone:
      box.setIcon(QMessageBox::NoIcon);
      break;
    case MsgIcon::kQuestion:
      box.setIcon(QMessageBox::Question);
      break;
    case MsgIcon::kInformation:
      box.setIcon(QMessageBox::Information);
      break;
    case MsgIcon::kStop:
      box.setIcon(QMessageBox::Critical);
      break;
  }
  if (buttons == MsgButtons::kOk) {
    QPushButton* ok = box.addButton(QStringLiteral("확인"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return MsgResult::kOk;
  }
  QPushButton* yes = box.addButton(QStringLiteral("예"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("아니요"), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes ? MsgResult::kYes : MsgResult::kNo;
}

void QtFrontEnd::EndProgram(int status) {
  // At once, without closing the windows: Qt's own teardown is not run from inside its loops.
  std::fflush(nullptr);
  std::_Exit(status);
}

bool QtFrontEnd::CreateCommandBar(int, int menuId) {
  const MenuResource* menu = FindMenu(menuId);
  if (menu == nullptr)
    return false;
  frameMenu_ = menuId;
  // The frame's single item is inert.
  window_->Bar()->Set(*menu, [](int) {});
  return true;
}

int QtFrontEnd::RunApplication(MainFrameWindow& frame, MainViewWindow& view) {
  if (frame.OnCreate(*this) != 0)
    return 1;
  window_->SetView(&view);
  window_->SetMinimizeHandler([&view] { view.OnMinimized(); });
  window_->show();
  QTimer::singleShot(0, window_.get(), [&view] { view.OnInitialUpdate(); });
  return QApplication::exec();
}

void QtFrontEnd::CaptureScreensTo(std::string directory) {
  captureDir_ = std::move(directory);
  QDir().mkpath(QString::fromStdString(captureDir_));
}

bool QtFrontEnd::SaveMainWindow(MainViewWindow& view, const std::string& name) {
  if (frameMenu_ == 0)
    CreateCommandBar(kCommandBarId, kMenuFrame);
  window_->SetView(&view);
  window_->show();
  QCoreApplication::processEvents();
  window_->repaint();
  const std::string path = captureDir_ + "/" + name + ".png";
  const bool ok = window_->grab().save(QString::fromStdString(path), "PNG");
  if (ok)
    captured_.push_back(path);
  return ok;
}

}  // namespace ravo
