#pragma once
// The icon of a program in the desktop's notification area: visible or not,
// a pop-up menu, and a balloon (title, text, kind) shown on request. Where no
// notification area exists (a bare X server, the offscreen platform) the
// icon and its balloons are simply not seen; the program works the same.

#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace plat::widgets {

enum class TBalloonFlags { bfNone, bfInfo, bfWarning, bfError };

class TTrayIcon : public QObject {
 public:
  TTrayIcon(const QString& Name, QObject* Owner);
  ~TTrayIcon() override;

  void SetVisible(bool Visible);
  bool Visible() const { return FVisible; }
  // The menu the icon opens (not owned).
  void SetPopupMenu(QMenu* Menu);
  QMenu* PopupMenu() const { return FMenu; }

  QString BalloonTitle;
  QString BalloonHint;
  TBalloonFlags BalloonFlags = TBalloonFlags::bfNone;
  // Shows BalloonHint under BalloonTitle for a few seconds.
  void ShowBalloonHint();
  // How many balloons were shown so far.
  int BalloonsShown() const { return FBalloonsShown; }

 private:
  QSystemTrayIcon* FIcon;
  QMenu* FMenu = nullptr;
  bool FVisible = false;
  int FBalloonsShown = 0;
};

}  // namespace plat::widgets
