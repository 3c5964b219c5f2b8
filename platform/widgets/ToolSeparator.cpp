/*
 * Paints the style's toolbar separator over the widget's rectangle; the fixed horizontal size
 * policy keeps the layout from stretching its width, while its height follows the toolbar.
 */
#include "platform/widgets/ToolSeparator.h"

#include <QPainter>
#include <QStyleOption>

TToolSeparator::TToolSeparator(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void TToolSeparator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    option.state |= QStyle::State_Horizontal; // in a horizontal toolbar the line stands upright
    style()->drawPrimitive(QStyle::PE_IndicatorToolBarSeparator, &option, &painter, this);
}
