/*
 * Reads one item's day sums from the server and shows them in a modal chart window that can switch
 * the bar period, save the picture or copy it. ShowBalanceChart drives the sequence:
 * ReadBalanceSeries fills a series, a failed or empty read ends in a message, and otherwise the
 * window hands the series to its chart. From then on the window works through the chart alone,
 * without another query.
 */
#include "chart/ZsTu.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QPushButton>
#include <QVBoxLayout>

#include "chart/BalanceChart.h"
#include "core/AppState.h"
#include "core/Gateway.h"
#include "core/Sql.h"
#include "core/TextUtil.h"
#include "platform/Controls.h"
#include "platform/Desktop.h"
#include "platform/Fonts.h"
#include "platform/Form.h"
#include "platform/HelpWindow.h"
#include "platform/Hints.h"
#include "platform/Ui.h"

ZsTu::ZsTu(const QString &item, const BalanceSeries &series, QWidget *parent) : QDialog(parent), item_(item)
{
    setObjectName(QStringLiteral("ZsTu"));
    // The ledger's own quantity word: a chart of 存量 is no chart of 余额.
    setWindowTitle(Ui::ShownText(App().QtyWord + QStringLiteral("走势图：") + item));
    setFont(WindowFont());

    auto *top = new QHBoxLayout;
    cmbBucket_ = new QComboBox(this);
    cmbBucket_->setObjectName(QStringLiteral("CmbBucket"));
    cmbBucket_->addItems({QStringLiteral("按日"), QStringLiteral("按周"), QStringLiteral("按月")});
    Hints::Name(cmbBucket_, QStringLiteral("每根柱子的时段"));
    cmbBucket_->setToolTip(QStringLiteral("每根柱子合计一日、一周或一月的增减"));
    top->addWidget(cmbBucket_);
    top->addStretch(1);
    const QStringList captions{QStringLiteral("保存图片"), QStringLiteral("复 制"), QStringLiteral("关 闭")};
    const QStringList tips{QStringLiteral("把走势图保存为 PNG 图片文件"),
                           QStringLiteral("把走势图复制到剪贴板"), QStringLiteral("关闭走势图（Esc）")};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QPushButton(Ui::ShownCaption(captions.at(i)), this);
        b->setObjectName(ControlName(QStringLiteral("Cmd"), i));
        // Push buttons in a QDialog are auto-default, so Enter in the period box could otherwise
        // press one of them.
        b->setAutoDefault(false);
        b->setToolTip(tips.at(i));
        top->addWidget(b);
        cmd_.append(b);
    }
    chart_ = new BalanceChart(this);
    chart_->setSeries(series, App().QtyWord);
    chart_->setTitle(windowTitle());
    chart_->setAccessibleName(windowTitle());
    // The box's entries stand in the order of ChartBucket (Day 0, Week 1, Month 2), so index and
    // enum value convert directly. The index is set after setSeries, to show the chart's own
    // choice, and before the connect below, so that setting it does not call setBucket.
    cmbBucket_->setCurrentIndex(int(chart_->bucket()));

    auto *v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(chart_, 1);
    resize(860, 560);

    // A combo box reports -1 when nothing is selected; the clamp turns that into 0, by day, so the
    // cast yields a real ChartBucket.
    connect(cmbBucket_, &QComboBox::currentIndexChanged, this,
            [this](int i) { chart_->setBucket(ChartBucket(std::clamp(i, 0, 2))); });
    connect(cmd_.at(0), &QPushButton::clicked, this, [this] { savePng(); });
    connect(cmd_.at(1), &QPushButton::clicked, this, [this] { copyImage(); });
    connect(cmd_.at(2), &QPushButton::clicked, this, [this] { close(); });
    AttachHelp(this, [] { return QStringLiteral("ZsTu"); });
}

void ZsTu::savePng()
{
    QString path =
        Ui::SaveFileDialog(windowTitle() + QStringLiteral(" 保存为图片"),
                           App().AppFolder + QStringLiteral("*.png"), QStringLiteral("PNG 图片 (*.png)"));
    if (path.isEmpty())
        return;
    // The ending is compared without regard to case: "a.PNG" stays as it is, while "a.jpg" becomes
    // "a.jpg.png".
    if (path.right(4).toUpper() != QLatin1String(".PNG"))
        path += QStringLiteral(".png");
    // The format is named outright, so the written data does not depend on the file's ending.
    QImageWriter writer(path, "png");
    if (!writer.write(chart_->image())) {
        Ui::MsgBox(writer.errorString(), Ui::Buttons::Ok, Ui::Icon::Information, QStringLiteral("导出失败"));
        return;
    }
    Ui::MsgBox(QStringLiteral("图片已保存！"));
}

void ZsTu::copyImage()
{
    Desktop::SetClipboardImage(chart_->image());
}

// The series is assigned after the statement has succeeded; on false the caller's object keeps
// what it held.
bool ReadBalanceSeries(const QString &item, const QString &from, const QString &to, BalanceSeries *series)
{
    const AppState &a = App();
    // Without a period the upper bound takes every entry, also those dated ahead.
    const QString upper = to.isEmpty() ? QStringLiteral("9999-12-31 23:59") : to;
    const DbResult result = RunQuery(Sql::ItemDaySums, {from, a.LedgerId, item, upper});
    if (!result.ok())
        return false;
    // Without a lower bound the date stays invalid, which tells SeriesFromRows to start the span
    // at the first entry's day.
    const QDate first = from.isEmpty() ? QDate() : ParseDate(from).date();
    // An open period ends at the server's date, not this computer's. Entries dated ahead still
    // pass the query's upper bound, and SeriesFromRows then moves the end out to the latest of
    // them.
    QDate last = to.isEmpty() ? ParseDate(a.ServerDate).date() : ParseDate(to).date();
    *series = SeriesFromRows(result.rows, first, last);
    return true;
}

void ShowBalanceChart(QWidget *parent, const QString &item, const QString &from, const QString &to)
{
    BalanceSeries series;
    Ui::SetBusy(true);
    const bool ok = ReadBalanceSeries(item, from, to, &series);
    // Switched off before either message below, so that no box opens under the busy pointer.
    Ui::SetBusy(false);
    if (!ok) {
        Ui::MsgBox(QStringLiteral("连接服务器失败，请重试！"), Ui::Buttons::Ok, Ui::Icon::Information,
                   QStringLiteral("提示"));
        return;
    }
    // With a start date given, a period without entries still gets its window: the span is known
    // and the balance stays at the opening. Without one there is no first day to draw from.
    if (series.days.isEmpty() && from.isEmpty()) {
        Ui::MsgBox(QStringLiteral("没有符合条件的数据！"));
        return;
    }
    // The window lives on the stack, so it must not be set to delete itself on close.
    ZsTu w(item, series, parent);
    Ui::ExecModal(w);
}
