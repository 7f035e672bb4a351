#pragma once

#include <QString>

// The encryption settings of a server connection, [database] tls and tls_ca,
// as the start-up and the server settings window check them.

// "require", "verify-full", "prefer", "off" or "" (the default for the host),
// read without regard to case or surrounding blanks.
bool IsTlsChoice(const QString &value);
// The choice as stored: trimmed and lower case.
QString TlsChoice(const QString &value);
// Why the certificate authority file cannot be used ("文件不存在", "没有读取权限",
// "不是普通文件"), "" when it can be read or none is named.
QString TlsCaUnreadable(const QString &path);
