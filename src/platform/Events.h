#pragma once

#include <functional>

class QObject;
class QWidget;
class QComboBox;
class QListWidget;
class QListView;
class QCheckBox;
class QLineEdit;
class QTextEdit;

// How the windows' event rules map onto Qt:
// - a combo box's or list's click handler follows the selected index, so an
//   index set by program runs it exactly as a user's choice does;
// - a check box's click handler runs when its value changes, by user or program;
// - a text box's change handler runs on every text change, also by program;
// - Enter is swallowed where it runs an action.
namespace Events {
void OnClick(QComboBox *box, std::function<void()> handler);
void OnClick(QListWidget *list, std::function<void()> handler);
void OnClick(QCheckBox *box, std::function<void()> handler);
void OnChange(QLineEdit *edit, std::function<void()> handler);
void OnChange(QComboBox *box, std::function<void()> handler);
// Runs the handler on Enter (Return or the keypad's Enter) and swallows the key.
void OnEnter(QWidget *w, std::function<void()> handler);
// Runs the handler when the widget receives / loses the keyboard focus.
void OnFocusIn(QWidget *w, std::function<void()> handler);
void OnFocusOut(QWidget *w, std::function<void()> handler);
// Stops every handler and signal of root's controls: for a window whose own
// part is already destroyed while its controls are still to go.
void Silence(QWidget *root);
}  // namespace Events
