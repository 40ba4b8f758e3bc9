/*
 * Wraps Qt's tray icon and keeps the wished state beside it, so callers read the same values
 * whether or not the desktop can show an icon.
 */
#include "platform/widgets/tray_icon.h"

#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>

namespace plat::widgets {

TTrayIcon::TTrayIcon(const QString& Name, QObject* Owner)
    : QObject(Owner), FIcon(new QSystemTrayIcon(this)) {
  setObjectName(Name);
  FIcon->setIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
}

TTrayIcon::~TTrayIcon() = default;

void TTrayIcon::SetVisible(bool Visible) {
  // Holds what was asked for, so Visible() may be true while the Qt icon is not shown.
  FVisible = Visible;
  // Without a notification area Qt would only warn.
  if (QSystemTrayIcon::isSystemTrayAvailable()) FIcon->setVisible(Visible);
}

void TTrayIcon::SetPopupMenu(QMenu* Menu) {
  FMenu = Menu;
  FIcon->setContextMenu(Menu);
}

void TTrayIcon::ShowBalloonHint() {
  // Counted before the visibility check, so a request made while the icon is hidden counts too.
  ++FBalloonsShown;
  if (!FIcon->isVisible()) return;
  QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::NoIcon;
  switch (BalloonFlags) {
    case TBalloonFlags::bfInfo:
      icon = QSystemTrayIcon::Information;
      break;
    case TBalloonFlags::bfWarning:
      icon = QSystemTrayIcon::Warning;
      break;
    case TBalloonFlags::bfError:
      icon = QSystemTrayIcon::Critical;
      break;
    case TBalloonFlags::bfNone:
      break;
  }
  FIcon->showMessage(BalloonTitle, BalloonHint, icon);
}

}  // namespace plat::widgets
