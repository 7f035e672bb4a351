/*
 * Opens the administration dialogs and passes their results on to the main window. Apart from
 * registration, an entry first asks Ui::Granted and returns before touching any form when refused.
 * Values then travel through the shared AppState: an entry fills the form from it, runs the form
 * modally and afterwards compares the state or DialogReply to see whether anything happened. Only
 * then is MainPort told, and it may be null, so each use is guarded.
 */
#include "admin/AdminEntry.h"

#include "admin/AdminLogic.h"
#include "admin/GongGao.h"
#include "admin/UsrGL.h"
#include "admin/UsrPwd.h"
#include "admin/ZbTyp.h"
#include "core/AppState.h"
#include "core/Gateway.h"
#include "core/Sql.h"
#include "platform/Colours.h"
#include "platform/MainPort.h"
#include "platform/Ui.h"

void RunRegistration()
{
    App().DialogReply.clear();
    ZbTyp &w = form<ZbTyp>();
    w.showStep(0);
    w.showModal();
}

void RenameLedger()
{
    if (!Ui::Granted(1))
        return;
    AppState &app = App();
    // A copy, since app refers to the live state and the comparison after the dialog needs the old
    // name.
    const QString before = app.LedgerName;
    ZbTyp &w = form<ZbTyp>();
    w.setContact(app.LedgerId);
    w.setLedgerName(app.LedgerName);
    w.showStep(1);
    w.RenameMode = 1;
    w.showModal();
    if (app.LedgerName == before)
        return;
    if (MainPort *main = MainPort::current())
        main->ledgerChanged();
    RunWrite(Sql::LedgerRename, {app.LedgerName, app.LedgerId});
}

void OpenTypeSettings()
{
    if (!Ui::Granted(1))
        return;
    AppState &app = App();
    const QString item = app.ItemWord;
    const QString qty = app.QtyWord;
    ZbTyp &w = form<ZbTyp>();
    w.setContact(app.LedgerId);
    w.setLedgerName(app.LedgerName);
    w.showStep(2);
    w.showModal();
    // One changed word is enough to refresh the main window; with both unchanged nothing is
    // called.
    if (app.ItemWord == item && app.QtyWord == qty)
        return;
    if (MainPort *main = MainPort::current())
        main->keywordsChanged();
}

void OpenOperators()
{
    if (!Ui::Granted(1))
        return;
    form<UsrGL>().showModal();
}

void OpenPasswordChange()
{
    if (!Ui::Granted(14))
        return;
    AppState &app = App();
    // Emptied so that an "OK" left by an earlier dialog cannot bring up the login screen.
    app.DialogReply.clear();
    UsrPwd &w = form<UsrPwd>();
    w.setOperator(app.OperatorName);
    w.showModal();
    if (app.DialogReply != QLatin1String("OK"))
        return;
    if (MainPort *main = MainPort::current())
        main->showLoginScreen();
}

void OpenAnnouncementBoard()
{
    if (!Ui::Granted(16))
        return;
    GongGao &w = form<GongGao>();
    MainPort *main = MainPort::current();
    if (main) {
        if (!main->announcement().isEmpty())
            w.setText(main->hintText());
        const QColor shown = main->hintColor();
        // With an invalid or default hint colour no code is set on the form. The comparison is by
        // rgb, so alpha plays no part.
        if (shown.isValid() && shown.rgb() != kDefaultHintColor.rgb()) {
            // Keep the stored code when it gives the colour shown, so that
            // publishing unchanged stores the same value again.
            const AnnouncementParts parts = ParseAnnouncement(main->announcement());
            const QPalette pal = w.palette();
            if (parts.hasColor && ColorFromCode(parts.code, pal).rgb() == shown.rgb())
                w.setColorCode(parts.code);
            else
                w.setColorCode(CodeFromColor(shown, pal));
        }
        // Commands stay disabled while the dialog runs; a return added before they are enabled
        // again would leave them off.
        main->setCommandsEnabled(false);
    }
    w.showModal();
    if (main)
        main->setCommandsEnabled(true);
}
