/*
 * Edits the ledger's announcement and its colour, then stores them or takes them down. A text
 * change runs CountAnnouncementLines, which cuts the length, swaps the separator character and
 * shows the warning label; a click on a colour label arrives through the event filter and ends in
 * setColorCode. Publishing joins code_ and the text into one value, writes it and, once that has
 * succeeded, hands the same value to the main window. A failed write leaves the window open.
 */
#include "admin/GongGao.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "admin/AdminLogic.h"
#include "admin/AdminUi.h"
#include "core/AppState.h"
#include "core/Gateway.h"
#include "core/Sql.h"
#include "platform/Colours.h"
#include "platform/Hints.h"
#include "platform/MainPort.h"
#include "platform/Ui.h"

namespace {

constexpr int kMaxAnnouncementChars = 255;

// The six colour labels: caption and stored code, in label order.
struct AnnouncementColor {
    QString caption;
    qint32 code;
};

// The index of an entry is also its index in lab_: the constructor and eventFilter both rely on
// it, and `order` in the constructor places the labels by it. The plain numbers hold red in the
// low byte: 255 is red, 16711680 (255 times 65536) is blue.
const QVector<AnnouncementColor> &AnnouncementColors()
{
    static const QVector<AnnouncementColor> colors = {
        {QStringLiteral("黑色"), kColorButtonText},
        {QStringLiteral("蓝色"), 16711680},
        {QStringLiteral("绿色"), 49152},
        {QStringLiteral("红色"), 255},
        {QStringLiteral("白色"), 16777215},
        {QStringLiteral("紫色"), 16711935},
    };
    return colors;
}

}  // namespace

GongGao::GongGao(QWidget *parent) : Form(parent), code_(kColorWindowText)
{
    setObjectName(QStringLiteral("GongGao"));
    setWindowTitle(QStringLiteral("公告板"));
    auto *v = new QVBoxLayout(this);
    v->setSizeConstraint(QLayout::SetFixedSize);
    auto *heading = new QHBoxLayout;
    QLabel *caption = MakeLabel(this, QStringLiteral("LabCpt"), QStringLiteral("请输入5行以内的公告内容："));
    heading->addWidget(caption);
    labRed_ = MakeLabel(this, QStringLiteral("LabRed"), QStringLiteral("您输入的内容已经超过5行！"));
    KeepReadableText(labRed_, [](const QPalette &) { return QColor(Qt::red); });
    labRed_->hide();
    heading->addWidget(labRed_);
    heading->addStretch();
    v->addLayout(heading);

    txt_ = new QPlainTextEdit(this);
    txt_->setObjectName(QStringLiteral("Txt"));
    Hints::Label(caption, txt_);
    // 5700 twips wide: 5650 of them inside the frame, the width the main
    // window's hint label offers.
    const int inner = TwipsToPx(this, 5650);
    const int frame = txt_->frameWidth();
    // Without a document margin the text wraps at the inner width, the one the row count measures
    // against.
    txt_->document()->setDocumentMargin(0);
    txt_->setFixedWidth(inner + 2 * frame);
    txt_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txt_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txt_->setFixedHeight(TwipsToPx(this, 1800));
    txt_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QPalette p = txt_->palette();
    p.setColor(QPalette::Base, palette().color(QPalette::Window));
    txt_->setPalette(p);
    v->addWidget(txt_);

    // Two rows of three: black, blue, green above white, red, purple.
    static const int order[6] = {0, 1, 2, 4, 3, 5};
    auto *grid = new QGridLayout;
    const auto &colors = AnnouncementColors();
    for (int i = 0; i < 6; ++i) {
        lab_[i] = MakeLabel(this, ControlName(QStringLiteral("Lab"), i), colors.at(i).caption);
        QPalette lp = lab_[i]->palette();
        const QColor colour = ColorFromCode(colors.at(i).code, palette());
        lp.setColor(QPalette::WindowText, colour);
        // A colour too close to the window's own (white on a light style,
        // blue on a dark one) stands on black or white, whichever it shows
        // on better; the colour itself is the choice and stays.
        if (ContrastRatio(colour, palette().color(QPalette::Window)) < kTextContrast) {
            const bool onBlack = ContrastRatio(colour, Qt::black) >= ContrastRatio(colour, Qt::white);
            lp.setColor(QPalette::Window, onBlack ? QColor(Qt::black) : QColor(Qt::white));
            lab_[i]->setAutoFillBackground(true);
            lab_[i]->setContentsMargins(3, 0, 3, 0);
        }
        lab_[i]->setPalette(lp);
        lab_[i]->setCursor(Qt::PointingHandCursor);
        lab_[i]->installEventFilter(this);
    }
    // Slot 4, for example, is row 1, column 1 and takes label 3, red.
    for (int slot = 0; slot < 6; ++slot)
        grid->addWidget(lab_[order[slot]], slot / 3, slot % 3, Qt::AlignLeft);
    v->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    QPushButton *def = MakeButton(this, ControlName(QStringLiteral("Cmd"), 2), QStringLiteral("系统默认"));
    QPushButton *publish = MakeButton(this, ControlName(QStringLiteral("Cmd"), 0), QStringLiteral("发 布"));
    QPushButton *back = MakeButton(this, ControlName(QStringLiteral("Cmd"), 1), QStringLiteral("返 回"));
    buttons->addWidget(def);
    buttons->addStretch();
    buttons->addWidget(publish);
    buttons->addWidget(back);
    v->addLayout(buttons);
    Hints::Tip(def, QStringLiteral("撤下公告，主窗口恢复默认的记账提示"));
    Hints::Tip(publish, QStringLiteral("把公告发布给本账本的每个操作员"));
    connect(def, &QPushButton::clicked, this, &GongGao::RestoreDefaultAnnouncement);
    connect(publish, &QPushButton::clicked, this, &GongGao::PublishAnnouncement);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    addKeyCommands(nullptr, back);
    // Connected before setText can be called, so text loaded from outside passes the same checks
    // as typed text.
    connect(txt_, &QPlainTextEdit::textChanged, this, &GongGao::CountAnnouncementLines);
    setColorCode(kColorWindowText);
}

void GongGao::onLoad()
{
    // MainPort need not be a widget, hence the cast; without a main window the position stays as
    // it is.
    if (auto *main = dynamic_cast<QWidget *>(MainPort::current()))
        move(main->frameGeometry().topLeft());
}

void GongGao::setText(const QString &text)
{
    txt_->setPlainText(AnnouncementEditorText(text));
}

void GongGao::setColorCode(qint32 code)
{
    code_ = code;
    QPalette p = txt_->palette();
    p.setColor(QPalette::Text, ColorFromCode(code, palette()));
    txt_->setPalette(p);
}

bool GongGao::eventFilter(QObject *watched, QEvent *event)
{
    // Labels have no click signal, so the release of a mouse button stands for the click;
    // returning true keeps the event from the label.
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int i = 0; i < 6; ++i) {
            if (watched == lab_[i]) {
                setColorCode(AnnouncementColors().at(i).code);
                return true;
            }
        }
    }
    return Form::eventFilter(watched, event);
}

// Puts text back into the box, keeping the cursor where it was as far as the
// text allows.
static void ReplaceText(QPlainTextEdit *box, const QString &text)
{
    // setPlainText moves the cursor to the start, so the position is noted first. It also emits
    // textChanged, which runs CountAnnouncementLines on the new text before this function goes on.
    const int pos = box->textCursor().position();
    box->setPlainText(text);
    QTextCursor c = box->textCursor();
    // characterCount includes the closing paragraph mark: 255 characters count as 256, and 255 is
    // the last valid position.
    c.setPosition(qMin(pos, int(box->document()->characterCount() - 1)));
    box->setTextCursor(c);
}

void GongGao::CountAnnouncementLines()
{
    QString text = txt_->toPlainText();
    if (text.size() > kMaxAnnouncementChars) {
        // Never half of a character outside the basic plane.
        const bool split = text.at(kMaxAnnouncementChars - 1).isHighSurrogate();
        // The limit counts QChar units: of 300 units with a high surrogate at index 254, 254 are
        // kept, otherwise 255. The shortened text is checked inside ReplaceText, so this outer
        // call returns with its outdated copy.
        ReplaceText(txt_, text.left(kMaxAnnouncementChars - (split ? 1 : 0)));
        return;
    }
    if (text.size() < 8)
        return;
    // "│" separates colour and text in the stored value.
    if (text.contains(QChar(0x2502))) {
        // One character for one, so length and cursor position hold; the nested call finds no
        // separator left and goes on to the row count.
        text.replace(QChar(0x2502), QLatin1Char('|'));
        ReplaceText(txt_, text);
        return;
    }
    // Measured with the box's own font and resolution, to match the pixel width passed below. The
    // leading :: picks the free function, which the method of the same name hides.
    const QFontMetricsF metrics(txt_->font(), txt_);
    const int rows = ::CountAnnouncementLines(
        text, [&metrics](const QString &line) { return metrics.horizontalAdvance(line); },
        AnnouncementInnerWidthPx(txt_->logicalDpiX()));
    // Five rows are still accepted; the sixth brings up the label, while the text stays as typed.
    labRed_->setVisible(rows > 5);
}

void GongGao::PublishAnnouncement()
{
    const QString value = BuildAnnouncementValue(code_, txt_->toPlainText());
    if (!RunWrite(Sql::LedgerSetGongGao, {value, App().LedgerId}).ok()) {
        Ui::MsgBox(QStringLiteral("连接服务器失败，请重试！"));
        return;
    }
    if (MainPort *main = MainPort::current())
        main->announcementChanged(value);
    accept();
}

void GongGao::RestoreDefaultAnnouncement()
{
    txt_->clear();
    // The same path as publishing, with an empty value in place of colour, separator and text.
    if (!RunWrite(Sql::LedgerSetGongGao, {QString(), App().LedgerId}).ok()) {
        Ui::MsgBox(QStringLiteral("连接服务器失败，请重试！"));
        return;
    }
    if (MainPort *main = MainPort::current())
        main->announcementChanged(QString());
    accept();
}
