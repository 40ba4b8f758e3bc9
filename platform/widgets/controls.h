#pragma once
// Small things the forms share: password edits, inputs painted as refused,
// and the non-native file and folder pickers.

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

class QDialog;
class QFileDialog;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace plat::widgets {

// SalmonColor ($8080FF, red in the lowest byte): the colour of a refused input.
QColor SalmonColor();

// The edit shows '*' for every character and lets nothing be copied out.
void SetPasswordEdit(QLineEdit* Edit);
// Paints the input's background in SalmonColor, or back to normal.
void MarkInvalid(QWidget* Input, bool Invalid = true);
// Places a window in the middle of its screen's free area.
void CentreOnScreen(QWidget* Window);
// Makes a window no larger than its screen's free area (as far as its
// controls allow) and places it in the middle, so none of it is off screen.
void FitOnScreen(QWidget* Window);
// The font of a family whose letters all have one width, or another such
// font where the family is not installed.
QFont FixedWidthFont(const QString& Family);
// Enables the control and every control below it.
void EnableControls(QWidget* Parent);
// Enables or disables every direct child of the container, first the
// controls inside a child panel, group box, page control or page; the
// container itself keeps its state.
void EnableControls(QWidget* Container, bool Enable);
// False when any of the controls is blank: an edit or memo whose trimmed
// text is empty, a drop-down whose shown text is, a check box that is not
// checked. With Highlight blank inputs are painted in SalmonColor (a check
// box's text) and the others in their normal colours; without it every one
// gets its normal colours.
bool Validate(const std::vector<QWidget*>& Controls, bool Highlight);
// The index of the first entry that contains Text, letter case ignored; -1
// when none does (an empty text is found in none).
int FindItem(const QStringList& Items, const QString& Text);

// The text of a memo with its line breaks as CR LF, and a text (any line
// breaks) put into one.
std::string MemoText(const QPlainTextEdit* Memo);
void SetMemoText(QPlainTextEdit* Memo, const std::string& Text);

// Runs a dialog of the window system's kind (a file or print dialog)
// modally; its result. Every such dialog of the program runs through here,
// so a test answers it by its objectName (testing::onDialog).
int ExecDialog(QDialog& Dialog);

// Makes the dialog name each file's type and pick its icon from the file's
// name alone. Finding a type from a file's first bytes opens and closes the
// file, and closing any descriptor of a file drops every POSIX lock the
// process holds on it: a SQLite file the program has open (its repository,
// its -wal and -shm) would lose the locks that tell other programs it is in
// use. Every file dialog of the program gets it (the application sets it on
// those other dialogs open too, the print dialog's).
void UseNameOnlyFileTypes(QFileDialog& Dialog);
// The folder a file dialog opens in: the one last picked in this program,
// else the user's documents folder, else the home folder; never the program
// folder the program was started from, unless the user went there.
QString DialogStartFolder();

// The picked folder without a trailing separator; empty when cancelled.
QString SelectFolder(QWidget* Parent, const QString& Title);
// The picked file; empty when cancelled. `Filter` in the dialog's form
// ("Any File (*.*)").
QString OpenFile(QWidget* Parent, const QString& Filter);
// The file name to save to (objectName "SaveFile"); empty when cancelled.
// `Filter` in the program's form, a caption and its patterns after a bar
// (" PDF Files|*.pdf", "Word Html|*.doc;*.docx"); a name typed without an
// extension gets `DefaultExt`. The dialog comes back, after a message, for
// a name in a folder that does not exist, and for a file of the program's
// own (plat::os::OwnFileAt: one it holds open, its settings, whatever name
// the file is reached by); an existing file is replaced only after a Yes to
// the question whether to, and a No brings the dialog back. A name holding
// '*' or '?' is a pattern: the dialog comes back listing what matches it.
QString SaveFile(QWidget* Parent, const QString& Filter, const QString& DefaultExt);
// The program's filter form in the dialog's ("PDF Files (*.pdf)"); pairs
// of caption and patterns may follow each other ("A|*.a|B|*.b").
QString DialogNameFilters(const QString& Filter);

}  // namespace plat::widgets
