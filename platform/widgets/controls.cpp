/*
 * Gives the forms their shared input painting and checking, window placement, and file and folder
 * pickers. The pickers share one path: each builds a Qt file dialog, sets it up through one
 * helper, runs it through ExecDialog and, once a choice is accepted, remembers its folder for the
 * next picker. That folder is a single process-wide string, checked again before each use because
 * the folder may have gone since. Validate paints through MarkInvalid, so a refused input looks
 * the same whether a form marks it directly or through a check.
 */
#include "platform/widgets/controls.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyle>
#include <optional>

#include "platform/os/own_files.h"
#include "platform/widgets/form.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/window_hooks.h"

namespace plat::widgets {

// The lowest byte is red, so 0x8080FF splits into red 255, green 128 and blue 128, which Qt names
// #ff8080. Passing the number to QColor whole would swap red and blue.
QColor SalmonColor() {
  constexpr std::uint32_t c = 0x8080FF;
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

void SetPasswordEdit(QLineEdit* Edit) {
  Edit->setEchoMode(QLineEdit::Password);
}

void MarkInvalid(QWidget* Input, bool Invalid) {
  // The face of a drop-down list is the style's own drawing: only a style
  // sheet paints it in one colour.
  auto* list = qobject_cast<QComboBox*>(Input);
  // An editable combo box has a text field that the palette can colour, so from here on list is
  // non-null only for a pure drop-down.
  if (list != nullptr && list->isEditable()) list = nullptr;
  if (!Invalid) {
    // A default palette drops the widget's own colours and lets it inherit again, so any other
    // colour set on this input's palette is lost as well.
    Input->setPalette(QPalette());
    Input->setAutoFillBackground(false);
    if (list != nullptr) list->setStyleSheet(QString());
    return;
  }
  QPalette p = Input->palette();
  // Text inputs fill their background from Base, plain widgets from Window; setting both spares
  // the caller from knowing which kind it passes.
  p.setColor(QPalette::Base, SalmonColor());
  p.setColor(QPalette::Window, SalmonColor());
  Input->setPalette(p);
  Input->setAutoFillBackground(true);
  if (list != nullptr)
    list->setStyleSheet(
        QStringLiteral("QComboBox { background-color: %1; border: 1px solid gray; }")
            .arg(SalmonColor().name()));
}

void CentreOnScreen(QWidget* Window) {
  // Only the client area is measured, without the frame, and the position is not held inside the
  // screen; FitOnScreen does both.
  if (QScreen* screen = Window->screen())
    Window->move(screen->availableGeometry().center() - Window->rect().center());
}

void FitOnScreen(QWidget* Window) {
  QScreen* screen = Window->screen();
  if (screen == nullptr) return;
  const QRect free = screen->availableGeometry();
  // The frame the window system adds is known once a window shows: before,
  // that of another window stands for it.
  QSize frame = Window->frameGeometry().size() - Window->size();
  // Borrows the frame of a visible top-level window, and stops as soon as a frame is known or when
  // the window itself is showing, as its own measure then counts.
  for (const QWidget* other : QApplication::topLevelWidgets()) {
    if (!frame.isEmpty() || Window->isVisible()) break;
    if (other != Window && other->isVisible())
      frame = other->frameGeometry().size() - other->size();
  }
  // With a free area of 1920 x 1040 and a frame of 2 x 30, the client size is cut to at most 1918
  // x 1010. A smaller window keeps its size.
  Window->resize(Window->size().boundedTo(free.size() - frame));
  // Reads the size again after the resize, because minimum sizes may have kept the window larger
  // than asked. The frame is added since move() places the frame's corner, not the client area's.
  Window->move(free.center() - QRect(QPoint(), Window->size() + frame).center());
}

QFont FixedWidthFont(const QString& Family) {
  QFont font(Family);
  // Qt tries the families in this order; the style hint and fixed pitch below guide its choice
  // when none of them is installed.
  font.setFamilies({Family, QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"),
                    QStringLiteral("monospace")});
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  return font;
}

void EnableControls(QWidget* Parent) {
  Parent->setEnabled(true);
  // Enabling a parent does not enable a child that was disabled on its own, so each descendant is
  // enabled explicitly.
  for (QWidget* w : Parent->findChildren<QWidget*>()) w->setEnabled(true);
}

void EnableControls(QWidget* Container, bool Enable) {
  for (QObject* child : Container->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    // Children that are not widgets have no enabled state, and a child that is a window of its
    // own, such as a dialog, is left alone.
    if (w == nullptr || w->isWindow()) continue;
    const TControlKind kind = ControlKind(w);
    // Only these containers are entered; the inner parts of any other control just follow that
    // control's state. The stacked widget is tested by class because a Qt tab widget keeps its
    // pages inside one.
    if (kind == TControlKind::ckPanel || kind == TControlKind::ckGroupBox ||
        kind == TControlKind::ckPageControl || kind == TControlKind::ckTabSheet ||
        qobject_cast<QStackedWidget*>(w) != nullptr)
      EnableControls(w, Enable);
    w->setEnabled(Enable);
  }
}

// Goes through the whole list even after a blank is found, so that every blank input is painted in
// one pass. Text of spaces only counts as blank, and controls of other kinds are skipped without
// affecting the result.
bool Validate(const std::vector<QWidget*>& Controls, bool Highlight) {
  bool result = true;
  for (QWidget* c : Controls) {
    bool blank = false;
    if (auto* edit = qobject_cast<QLineEdit*>(c)) {
      blank = edit->text().trimmed().isEmpty();
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(c)) {
      blank = memo->toPlainText().trimmed().isEmpty();
    } else if (auto* box = qobject_cast<QComboBox*>(c)) {
      blank = box->currentText().trimmed().isEmpty();
    } else if (auto* check = qobject_cast<QCheckBox*>(c)) {
      blank = !check->isChecked();
      // A check box shows the mark in its caption's colour, so it sets its own palette here and
      // skips MarkInvalid, which would fill the background.
      QPalette p = check->palette();
      p.setColor(QPalette::WindowText,
                 blank && Highlight ? SalmonColor() : QApplication::palette().windowText().color());
      check->setPalette(p);
      if (blank) result = false;
      continue;
    } else {
      continue;
    }
    MarkInvalid(c, blank && Highlight);
    if (blank) result = false;
  }
  return result;
}

int FindItem(const QStringList& Items, const QString& Text) {
  // contains() finds an empty text in every string, so without this line an empty search would
  // return entry 0.
  if (Text.isEmpty()) return -1;
  for (int i = 0; i < Items.size(); ++i) {
    if (Items[i].contains(Text, Qt::CaseInsensitive)) return i;
  }
  return -1;
}

std::string MemoText(const QPlainTextEdit* Memo) {
  // Qt gives a memo's line breaks as a single LF, so "a" LF "b" comes out as "a" CR LF "b" with no
  // CR doubled.
  return Memo->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n")).toStdString();
}

void SetMemoText(QPlainTextEdit* Memo, const std::string& Text) {
  Memo->setPlainText(QString::fromStdString(Text));
}

namespace {

// Types and icons of a file dialog's entries from their names: nothing in
// the dialog opens a file to look at its first bytes.
class TNameOnlyIconProvider : public QAbstractFileIconProvider {
 public:
  QIcon icon(IconType Type) const override {
    return StandardIcon(Type == File ? QStyle::SP_FileIcon : QStyle::SP_DirIcon);
  }
  QIcon icon(const QFileInfo& Info) const override {
    return StandardIcon(Info.isDir() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
  }
  QString type(const QFileInfo& Info) const override {
    if (Info.isDir()) return QStringLiteral("Folder");
    // MatchExtension decides by the name alone; the default mode may read the file's content.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(Info, QMimeDatabase::MatchExtension);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
  }

 private:
  static QIcon StandardIcon(QStyle::StandardPixmap Pixmap) {
    QStyle* style = QApplication::style();
    return style != nullptr ? style->standardIcon(Pixmap) : QIcon();
  }
};

QString& LastDialogFolder() {
  static QString folder;
  return folder;
}

// The folder of what the user picked becomes the next dialog's start.
void RememberDialogFolder(const QString& Path, bool IsFolder) {
  const QFileInfo info(Path);
  // For a file "/a/b.txt" this yields "/a"; for a folder, the folder itself. If the result is not
  // an existing folder, the earlier one stays.
  const QString folder = IsFolder ? info.absoluteFilePath() : info.absolutePath();
  if (QFileInfo(folder).isDir()) LastDialogFolder() = folder;
}

// A non-native dialog of the program that starts in DialogStartFolder.
void PrepareFileDialog(QFileDialog& Dialog, const char* Name) {
  Dialog.setObjectName(QString::fromLatin1(Name));
  // Must come before the icon provider is set: Qt ignores a provider while the dialog is a native
  // one.
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  UseNameOnlyFileTypes(Dialog);
  Dialog.setDirectory(DialogStartFolder());
}

}  // namespace

void UseNameOnlyFileTypes(QFileDialog& Dialog) {
  // One shared instance that outlives the dialogs, because a dialog keeps only the pointer and
  // does not own it. The comparison makes repeated calls on the same dialog do nothing.
  static TNameOnlyIconProvider provider;
  if (Dialog.iconProvider() != &provider) Dialog.setIconProvider(&provider);
}

QString DialogStartFolder() {
  const QString& last = LastDialogFolder();
  if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
  return QDir::homePath();
}

QString SelectFolder(QWidget* Parent, const QString& Title) {
  QFileDialog dialog(Parent, Title);
  PrepareFileDialog(dialog, "SelectFolder");
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  // Trailing slashes are cut, so "/home/x/" becomes "/home/x", but the root "/" keeps its only
  // one.
  QString folder = dialog.selectedFiles().front();
  while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
  RememberDialogFolder(folder, true);
  return folder;
}

QString OpenFile(QWidget* Parent, const QString& Filter) {
  QFileDialog dialog(Parent);
  PrepareFileDialog(dialog, "OpenFile");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(Filter);
  if (ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  RememberDialogFolder(dialog.selectedFiles().front(), false);
  return dialog.selectedFiles().front();
}

int ExecDialog(QDialog& Dialog) {
  // The hook has to run before exec(), which does not return until the dialog closes.
  if (TWindowHooks* hooks = WindowHooks()) hooks->DialogStarted(Dialog);
  return Dialog.exec();
}

QString DialogNameFilters(const QString& Filter) {
  const QStringList parts = Filter.split(QLatin1Char('|'));
  QStringList filters;
  // Takes the parts in pairs: "A|*.a;*.b|B|*.c" becomes "A (*.a *.b);;B (*.c)". A last caption
  // without patterns is dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& p : patterns) p = p.trimmed();
    filters << parts[i].trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                   QLatin1Char(')');
  }
  return filters.join(QStringLiteral(";;"));
}

QString SaveFile(QWidget* Parent, const QString& Filter, const QString& DefaultExt) {
  QFileDialog dialog(Parent);
  PrepareFileDialog(dialog, "SaveFile");
  // The question about an existing file is the program's own box, asked
  // after the checks below.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  const QStringList filters = QStringList(DialogNameFilters(Filter).split(QStringLiteral(";;")));
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(DefaultExt);
  // Runs the same dialog object again until a name passes every check or the user cancels. The
  // order matters: patterns are sorted out first, then the folder, then the program's own files,
  // and only then comes the question about replacing.
  for (;;) {
    if (ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString file = dialog.selectedFiles().front();
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    const QString name = info.fileName();
    if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'))) {
      // A pattern: the dialog comes back listing the files that match it.
      QStringList shown = filters;
      // Added to a fresh copy of the original filters, so patterns typed in earlier rounds do not
      // pile up in the list.
      shown.prepend(name);
      dialog.setNameFilters(shown);
      dialog.selectNameFilter(name);
      if (QFileInfo(folder).isDir()) dialog.setDirectory(folder);
      // Clears the name field, which would otherwise still hold the pattern when the dialog
      // returns.
      dialog.selectFile(QString());
      continue;
    }
    if (!QFileInfo(folder).isDir()) {
      // A typed name may name a folder that is not there: nothing could be
      // written, and the user picks again.
      ShowMessage("The folder \"" + QDir::toNativeSeparators(folder).toStdString() +
                  "\" does not exist.");
      continue;
    }
    const std::string path = QDir::toNativeSeparators(file).toStdString();
    if (const std::optional<plat::os::OwnFile> own = plat::os::OwnFileAt(path)) {
      // Whatever name it goes by: writing over it would destroy what the
      // program works on.
      std::string what = own->What;
      // When the file was reached under another name, the message also gives the path the program
      // knows it by.
      if (own->Path != path) what += " \"" + own->Path + "\"";
      ShowMessage("The file \"" + path + "\" is " + what +
                  ": the program cannot write over it. Choose another file.");
      continue;
    }
    if (info.exists() &&
        MessageBox("The file \"" + path + "\" already exists.\r\nDo you want to replace it?",
                   "Confirm", TMsgIcon::Warning, TMsgButtons::YesNo) != mrYes)
      continue;
    // Reached only by an accepted name, so a refused choice never changes the start folder.
    RememberDialogFolder(file, false);
    return file;
  }
}

}  // namespace plat::widgets
