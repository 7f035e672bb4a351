#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QPushButton;
class QTextBrowser;

// The offline help window: one for the whole program. It opens over the
// window F1 was pressed in, as that window's own dialog, so that it can be
// used while that window runs modally. Esc closes it; F1 again brings it
// forward on the page of the window asking.
class HelpWindow : public QDialog {
    Q_OBJECT
public:
    // Shows `page` (the contents for a page that does not exist) over the
    // window of `from`.
    static HelpWindow &Open(QWidget *from, const QString &page);
    // The help window when it exists.
    static HelpWindow *Current();

    // The page shown.
    QString page() const;
    void showPage(const QString &page);
    QTextBrowser *browser() const { return browser_; }

private:
    explicit HelpWindow(QWidget *parent);
    void placeOver(const QWidget *window);

    QTextBrowser *browser_;
    QPushButton *back_;
};

// F1 in `window` (any control of it holding the focus) opens the help on
// the page `page` names at that moment.
void AttachHelp(QWidget *window, std::function<QString()> page);
