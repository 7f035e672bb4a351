#pragma once

// What the main window and its menus call to reach the administration
// windows. Each entry tests its own permission position first ("对不起，您无此
// 权限！" when refused), so a caller needs no test of its own.

// Adding a ledger: the registration window from its contact step. Empties
// DialogReply first; afterwards DialogReply is "OK" exactly when a ledger was
// attached or registered (it then stands selected in the ledger list).
void RunRegistration();
// "修改账本名称" (position 1).
void RenameLedger();
// "账本类型设置" (position 1).
void OpenTypeSettings();
// "操作员管理" (position 1).
void OpenOperators();
// "修改密码" (position 14); a successful change brings the login screen back.
void OpenPasswordChange();
// "内部公告板" (position 16).
void OpenAnnouncementBoard();
