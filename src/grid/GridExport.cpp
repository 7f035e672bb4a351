#include "grid/GridExport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/AppState.h"
#include "core/TextUtil.h"
#include "grid/GridCsv.h"
#include "grid/GridList.h"
#include "grid/Workbook.h"
#include "platform/Settings.h"
#include "platform/Ui.h"

namespace {

bool IsJournal(GridLayout layout)
{
    return layout == GridLayout::Journal || layout == GridLayout::JournalBalance;
}

// Appends the list's CSV lines to path while the selection runs down the list.
bool WriteListCsv(GridList &list, GridLayout layout, const QString &path, QString *error)
{
    // The list is read as it stands: selecting a line changes nothing in it.
    // Lines are composed one at a time as they are written.
    const GridLines &lines = list.gridLines();
    const int last = GridCsvLastSelected(layout, lines);
    // The selection runs down the list while the file is written. A repaint
    // costs milliseconds, so the selection moves on and pending events are let
    // through every 20 ms and at the last line; what the user sees is the same,
    // and a journal of 100,000 entries exports in about a second.
    Ui::EventPacer pacer;
    return ExportGridCsvFile(path, layout, lines, error, [&](int i) {
        if (pacer.due(i == last)) {
            list.selectLine(i);
            pacer.pause();
        }
    });
}

// The end of every export: the failure under "导出失败", or the completion
// question and, on Yes, the file opened.
bool ReportExport(bool ok, const QString &path, const QString &error)
{
    if (!ok) {
        Ui::MsgBox(error, Ui::Buttons::Ok, Ui::Icon::Information, QStringLiteral("导出失败"));
        return false;
    }
    const QString cr(QChar(13));
    if (Ui::MsgBox(QStringLiteral("数据导出完成！") + cr + cr + QStringLiteral("是否需要打开这个Excel文件？"),
                   Ui::Buttons::YesNo, Ui::Icon::Information) == Ui::Answer::Yes)
        OpenExported(path);
    return true;
}

bool RefusedEmptyJournal(const GridList &list, GridLayout layout)
{
    if (IsJournal(layout) && !list.hasIds()) {
        Ui::MsgBox(QStringLiteral("请先使用【统计】功能列出历史记录，才能进行导出操作！"));
        return true;
    }
    return false;
}

QString ExportDialogTitle(const QString &prefix)
{
    return prefix + QStringLiteral(" 导出到Excel文件");
}

// The dialog opens in ExportStartFolder() with "*.csv" as the file name.
QString ExportDialogStart()
{
    return QDir(ExportStartFolder()).filePath(QStringLiteral("*.csv"));
}

const QString kCsvFilter = QStringLiteral("Excel文件（CSV格式）(*.csv)");
const QString kWorkbookFilter = QStringLiteral("Excel 工作簿 (*.xlsx)");

}  // namespace

bool ExportGridCsv(GridList &list, GridLayout layout, const QString &windowCaption)
{
    if (RefusedEmptyJournal(list, layout))
        return false;
    const QString path = SaveCsvDialog(windowCaption);
    if (path.isEmpty())
        return false;
    QString error;
    const bool ok = WriteListCsv(list, layout, path, &error);
    return ReportExport(ok, path, error);
}

ExportTarget SaveExportDialog(const QString &prefix)
{
    int type = 0;
    const QString chosen = Ui::SaveFileDialog(ExportDialogTitle(prefix), ExportDialogStart(),
                                              {kCsvFilter, kWorkbookFilter}, &type);
    if (chosen.isEmpty())
        return {};
    RememberExportFolder(chosen);
    if (type == 1)
        return {WorkbookPathWithEnding(chosen), ExportType::Workbook};
    return {CsvPathWithEnding(chosen), ExportType::Csv};
}

QString WorkbookPathWithEnding(const QString &path)
{
    if (path.right(5).toUpper() != QLatin1String(".XLSX"))
        return path + QStringLiteral(".xlsx");
    return path;
}

bool ExportGrid(GridList &list, GridLayout layout, const QString &windowCaption, const ReportHeading &heading,
                const ReportTable &table)
{
    if (RefusedEmptyJournal(list, layout))
        return false;
    const ExportTarget target = SaveExportDialog(windowCaption);
    if (target.path.isEmpty())
        return false;
    QString error;
    bool ok = false;
    if (target.type == ExportType::Csv) {
        ok = WriteListCsv(list, layout, target.path, &error);
    } else {
        // A workbook is written anew, so an existing file is only replaced
        // when the user says so; the ending was added after the dialog, which
        // therefore could not ask itself.
        const QFileInfo info(target.path);
        if (info.exists()) {
            const QString question =
                QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                    .arg(info.fileName());
            if (Ui::MsgBox(question, Ui::Buttons::YesNo, Ui::Icon::Exclamation,
                           ExportDialogTitle(windowCaption), true) != Ui::Answer::Yes)
                return false;
        }
        Ui::SetBusy(true);
        ok = WriteWorkbook(target.path, heading, table, App().OperatorName, QDateTime::currentDateTime(),
                           &error);
        Ui::SetBusy(false);
    }
    return ReportExport(ok, target.path, error);
}

QString CsvPathWithEnding(const QString &path)
{
    if (path.right(4).toUpper() != QLatin1String(".CSV"))
        return path + QStringLiteral(".csv");
    return path;
}

namespace {
const QString kExportSection = QStringLiteral("ExportFolder");
}

QString ExportStartFolder()
{
    const QString last = ReadSetting(QStringLiteral("晴簿云记账"), kExportSection, App().SettingsKey);
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    // An installed program lives in a folder the user cannot write to.
    const QFileInfo program(App().AppFolder);
    if (!App().AppFolder.isEmpty() && program.isDir() && program.isWritable())
        return App().AppFolder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

void RememberExportFolder(const QString &chosenPath)
{
    WriteSetting(QStringLiteral("晴簿云记账"), kExportSection, App().SettingsKey,
                 QFileInfo(chosenPath).absolutePath());
}

QString SaveCsvDialog(const QString &prefix)
{
    // The export appends to a chosen file, so the dialog does not ask before
    // replacing one.
    const QString chosen =
        Ui::SaveFileDialog(ExportDialogTitle(prefix), ExportDialogStart(), kCsvFilter, false);
    if (chosen.isEmpty())
        return {};
    RememberExportFolder(chosen);
    return CsvPathWithEnding(chosen);
}

void OpenExported(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        Ui::MsgBox(QStringLiteral("指定文件已经被移除！"));
        return;
    }
    if (!App().Hooks.shellOpen) {
        const QString cr(QChar(13));
        Ui::MsgBox(QStringLiteral("您的系统不支持由程序直接打开文件、或没有安装相关应用程序，") + cr + cr +
                   QStringLiteral("请您到文件夹中尝试鼠标双击该文件打开文件。"));
        return;
    }
    ShellOpenFile(path);
}
