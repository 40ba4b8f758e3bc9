#include "platform/widgets/controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStackedWidget>

#include "platform/widgets/form.h"
#include "platform/widgets/window_hooks.h"

namespace plat::widgets {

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
  if (list != nullptr && list->isEditable()) list = nullptr;
  if (!Invalid) {
    Input->setPalette(QPalette());
    Input->setAutoFillBackground(false);
    if (list != nullptr) list->setStyleSheet(QString());
    return;
  }
  QPalette p = Input->palette();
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
  for (const QWidget* other : QApplication::topLevelWidgets()) {
    if (!frame.isEmpty() || Window->isVisible()) break;
    if (other != Window && other->isVisible())
      frame = other->frameGeometry().size() - other->size();
  }
  Window->resize(Window->size().boundedTo(free.size() - frame));
  Window->move(free.center() - QRect(QPoint(), Window->size() + frame).center());
}

QFont FixedWidthFont(const QString& Family) {
  QFont font(Family);
  font.setFamilies({Family, QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"),
                    QStringLiteral("monospace")});
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  return font;
}

void EnableControls(QWidget* Parent) {
  Parent->setEnabled(true);
  for (QWidget* w : Parent->findChildren<QWidget*>()) w->setEnabled(true);
}

void EnableControls(QWidget* Container, bool Enable) {
  for (QObject* child : Container->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w == nullptr || w->isWindow()) continue;
    const TControlKind kind = ControlKind(w);
    if (kind == TControlKind::ckPanel || kind == TControlKind::ckGroupBox ||
        kind == TControlKind::ckPageControl || kind == TControlKind::ckTabSheet ||
        qobject_cast<QStackedWidget*>(w) != nullptr)
      EnableControls(w, Enable);
    w->setEnabled(Enable);
  }
}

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
  if (Text.isEmpty()) return -1;
  for (int i = 0; i < Items.size(); ++i) {
    if (Items[i].contains(Text, Qt::CaseInsensitive)) return i;
  }
  return -1;
}

std::string MemoText(const QPlainTextEdit* Memo) {
  return Memo->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n")).toStdString();
}

void SetMemoText(QPlainTextEdit* Memo, const std::string& Text) {
  Memo->setPlainText(QString::fromStdString(Text));
}

QString SelectFolder(QWidget* Parent, const QString& Title) {
  QFileDialog dialog(Parent, Title);
  dialog.setObjectName(QStringLiteral("SelectFolder"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  QString folder = dialog.selectedFiles().front();
  while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
  return folder;
}

QString OpenFile(QWidget* Parent, const QString& Filter) {
  QFileDialog dialog(Parent);
  dialog.setObjectName(QStringLiteral("OpenFile"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(Filter);
  if (ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

int ExecDialog(QDialog& Dialog) {
  if (TWindowHooks* hooks = WindowHooks()) hooks->DialogStarted(Dialog);
  return Dialog.exec();
}

QString DialogNameFilters(const QString& Filter) {
  const QStringList parts = Filter.split(QLatin1Char('|'));
  QStringList filters;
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
  dialog.setObjectName(QStringLiteral("SaveFile"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(DialogNameFilters(Filter));
  dialog.setDefaultSuffix(DefaultExt);
  if (ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

}  // namespace plat::widgets
