#pragma once

#include "core/ProcessGuard.h"

#include "platform/Form.h"

class QLabel;

// The splash window shown while the main window loads.
class Start : public Form {
    Q_OBJECT
public:
    Start();

    // The splash has no page of its own.
    QString helpPage() const override;

protected:
    void onLoad() override;

private:
    QLabel *Lab;
};

// The start-up sequence: state, splash, main window, splash closed.
void RunStartup(const QString &programFolder);
// The same with the QINGBU_* variables already taken from the environment.
void RunStartup(const QString &programFolder, const DeploymentEnv &env);
