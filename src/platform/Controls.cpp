/*
 * Builds labels, buttons and combo boxes, and makes lists and combo boxes display a shortened,
 * filtered copy of their entries. The delegate handles the rows of a list and the style handles
 * the closed combo box; both change only the text being displayed, never the model's data.
 */
#include "platform/Controls.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>

#include "core/TextUtil.h"
#include "platform/Ui.h"

namespace {

// Entries of a list shown without the hidden format characters and at most
// MaxShownChars long; the entries themselves (what is stored and compared)
// keep their whole text.
class VisibleTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &locale) const override
    {
        // The limit is applied first, so hidden characters count towards it and VisibleText only
        // handles the shortened text.
        return VisibleText(ShownLimit(QStyledItemDelegate::displayText(value, locale)));
    }
};

// The same for the chosen entry a closed combo box shows.
class VisibleTextStyle : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_ComboBoxLabel)
            if (const auto *box = qstyleoption_cast<const QStyleOptionComboBox *>(option)) {
                // The option is const, so the text is replaced in a copy.
                QStyleOptionComboBox o(*box);
                o.currentText = VisibleText(ShownLimit(o.currentText));
                QProxyStyle::drawControl(element, &o, painter, widget);
                return;
            }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

}  // namespace

void ShowVisibleText(QAbstractItemView *view)
{
    // A view does not own its delegate; parenting it to the view gets it deleted.
    view->setItemDelegate(new VisibleTextDelegate(view));
}

QLabel *MakeLabel(QWidget *parent, const QString &name, const QString &text, const QRect &geometry)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    // With Qt's default format, text that looks like HTML would be rendered as markup.
    l->setTextFormat(Qt::PlainText);
    l->setText(Ui::ShownText(text));
    if (!geometry.isNull())
        l->setGeometry(geometry);
    return l;
}

QPushButton *MakeButton(QWidget *parent, const QString &name, const QString &text, const QRect &geometry)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    b->setText(Ui::ShownText(text));
    if (!geometry.isNull())
        b->setGeometry(geometry);
    return b;
}

QComboBox *MakeCombo(QWidget *parent, const QString &name, const QRect &geometry, bool editable)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setItemDelegate(new VisibleTextDelegate(c));
    auto *style = new VisibleTextStyle;
    // setStyle() takes no ownership, so the box becomes the parent and deletes the style.
    style->setParent(c);
    c->setStyle(style);
    if (editable) {
        // This must come first: it creates the line edit and its default completer, which is then
        // removed.
        c->setEditable(true);
        // Typed text stays as typed: no completion, no entry added on Enter.
        c->setCompleter(nullptr);
        c->setInsertPolicy(QComboBox::NoInsert);
    }
    if (!geometry.isNull())
        c->setGeometry(geometry);
    return c;
}

QStringList NumberedEntries(int first, int last, int digits)
{
    // Stays empty when first > last. The width is a minimum: with two digits 7 gives "07", but 100
    // stays "100".
    QStringList out;
    for (int i = first; i <= last; ++i)
        out << QStringLiteral("%1").arg(i, digits, 10, QLatin1Char('0'));
    return out;
}
