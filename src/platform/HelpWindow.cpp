/*
 * Shows the help pages in a single modeless window. AttachHelp ties F1 to HelpWindow::Open, which
 * finds or creates the window, hangs it under the one asking and passes the page to showPage. That
 * gives the browser an address, and the browser asks HelpBrowser::loadResource for the HTML. The
 * page name is not stored separately: page() works it out from the browser's address.
 */
#include "platform/HelpWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "core/AppState.h"
#include "platform/Fonts.h"
#include "platform/HelpPages.h"
#include "platform/Hints.h"
#include "platform/WindowFit.h"

namespace {

// Used by the constructor and again by placeOver, so a help window that was closed starts from
// this size when reopened.
constexpr int kWidth = 640;
constexpr int kHeight = 560;

// Reads the pages from the resources with the configuration's sentences in
// them; a link to a page that does not exist leads to the contents.
class HelpBrowser : public QTextBrowser {
public:
    explicit HelpBrowser(QWidget *parent) : QTextBrowser(parent) {}

    QVariant loadResource(int type, const QUrl &name) override
    {
        // Images, style sheets and the like keep the base class's loading.
        if (type != QTextDocument::HtmlResource)
            return QTextBrowser::loadResource(type, name);
        const QString html = HelpPages::Html(HelpPages::PageOf(name), App());
        // Links clicked inside a page do not pass the Exists check in Open, so a missing target is
        // caught here.
        return html.isEmpty() ? HelpPages::Html(HelpPages::Contents(), App()) : html;
    }
};

}  // namespace

HelpWindow::HelpWindow(QWidget *parent) : QDialog(parent), browser_(new HelpBrowser(this))
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("软件帮助"));
    // Changing flags hides a window already on screen, so they are settled before the first show;
    // Open passes them on when it changes the parent.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setFont(WindowFont());
    setModal(false);

    browser_->setObjectName(QStringLiteral("Browser"));
    browser_->setAccessibleName(QStringLiteral("帮助内容"));
    // An external address is not handed to the desktop; it goes through loadResource like any
    // link.
    browser_->setOpenExternalLinks(false);
    {
        QFont f = WindowFont();
        f.setPixelSize(15);
        browser_->setFont(f);
    }

    auto *contents = new QPushButton(QStringLiteral("目 录"), this);
    contents->setObjectName(QStringLiteral("CmdContents"));
    back_ = new QPushButton(QStringLiteral("后 退"), this);
    back_->setObjectName(QStringLiteral("CmdBack"));
    back_->setEnabled(false);
    auto *close = new QPushButton(QStringLiteral("关 闭"), this);
    close->setObjectName(QStringLiteral("CmdClose"));
    Hints::Tip(contents, QStringLiteral("帮助的目录"), QStringLiteral("F1"));
    Hints::Tip(back_, QStringLiteral("回到上一页"));
    Hints::Tip(close, QStringLiteral("关闭帮助"), QStringLiteral("Esc"));
    for (QPushButton *b : {contents, back_, close}) {
        // Buttons in a dialog are auto-default unless told otherwise, and Enter could then press
        // one while the user reads.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
    auto *row = new QHBoxLayout;
    row->addWidget(contents);
    row->addWidget(back_);
    row->addStretch(1);
    row->addWidget(close);
    auto *v = new QVBoxLayout(this);
    v->addLayout(row);
    v->addWidget(browser_, 1);

    connect(contents, &QPushButton::clicked, this, [this] { showPage(HelpPages::Contents()); });
    connect(back_, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    // Enables Back only while the browser has history, starting from the disabled state set above.
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QPushButton::setEnabled);
    // Like Esc, this hides the window without deleting it, so Current still finds it, history
    // included, as long as its parent lives.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // F1 in the help itself leads to the contents.
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] { showPage(HelpPages::Contents()); });
    resize(kWidth, kHeight);
}

HelpWindow *HelpWindow::Current()
{
    // The list includes hidden windows. Searching it leaves no stored pointer to dangle when the
    // help is destroyed along with its parent.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *h = qobject_cast<HelpWindow *>(w))
            return h;
    return nullptr;
}

HelpWindow &HelpWindow::Open(QWidget *from, const QString &page)
{
    QWidget *over = from ? from->window() : nullptr;
    HelpWindow *h = Current();
    if (!h) {
        h = new HelpWindow(over);
    } else if (h->parentWidget() != over) {
        // The window asking may be modal: as its own dialog the help is not
        // blocked by it. Reparenting hides the help; it is shown again below.
        h->setParent(over, h->windowFlags());
    }
    h->showPage(HelpPages::Exists(page) ? page : HelpPages::Contents());
    // A help window still visible stays where the user put it; a new, closed or reparented one is
    // placed first.
    if (!h->isVisible()) {
        h->placeOver(over);
        h->show();
    }
    h->raise();
    h->activateWindow();
    h->browser_->setFocus(Qt::OtherFocusReason);
    return *h;
}

QString HelpWindow::page() const
{
    return HelpPages::PageOf(browser_->source());
}

void HelpWindow::showPage(const QString &page)
{
    const QUrl address = HelpPages::Address(page);
    // Setting the address already shown would not load it again; reload fetches the HTML anew,
    // with the current configuration in it.
    if (browser_->source() == address)
        browser_->reload();
    else
        browser_->setSource(address, QTextDocument::HtmlResource);
}

void HelpWindow::placeOver(const QWidget *window)
{
    const QScreen *screen = window ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect wanted(QPoint(), QSize(kWidth, kHeight));
    QMargins frame;
    if (window) {
        wanted.moveCenter(window->frameGeometry().center());
        // The window manager frames the help as it framed the window asking.
        const QRect outer = window->frameGeometry(), inner = window->geometry();
        // setGeometry takes the area inside the frame, so the frame is measured apart: an outer
        // left edge at 100 and an inner one at 108 give a left margin of 8.
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    } else {
        wanted.moveCenter(screen->availableGeometry().center());
    }
    setGeometry(FitToScreen(wanted, screen->availableGeometry(), frame, QSize(320, 240)));
}

void AttachHelp(QWidget *window, std::function<QString()> page)
{
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), window);
    f1->setObjectName(QStringLiteral("HelpKey"));
    // The window is also the connection's context, so the captured pointer is not used after the
    // window is destroyed. Whatever `page` captures must live as long.
    QObject::connect(f1, &QShortcut::activated, window,
                     [window, page = std::move(page)] { HelpWindow::Open(window, page()); });
}
