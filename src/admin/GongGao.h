#pragma once

#include "platform/Form.h"

class QLabel;
class QPlainTextEdit;

// The announcement board: text, colour, publish or back to the default hint.
class GongGao : public Form {
    Q_OBJECT
public:
    explicit GongGao(QWidget *parent = nullptr);

    // The text box's text and colour (by its stored code) before showing.
    void setText(const QString &text);
    void setColorCode(qint32 code);

    void CountAnnouncementLines();
    void PublishAnnouncement();
    void RestoreDefaultAnnouncement();

protected:
    void onLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPlainTextEdit *txt_ = nullptr;
    QLabel *labRed_ = nullptr;
    QLabel *lab_[6] = {};
    qint32 code_;
};
