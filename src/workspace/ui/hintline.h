#pragma once

#include <QLabel>

namespace tillora {

// One line of help under the grid: the column's title in bold, then its help, cut with an
// ellipsis where the window is too narrow. The line never wraps, so the grid above it keeps its
// place as the current column changes; the whole help is in the tooltip.
class THintLine : public QLabel {
public:
    explicit THintLine(QWidget *parent = nullptr);
    void SetHint(const QString &title, const QString &help);
    void ClearHint();
    const QString &Help() const { return FHelp; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Layout();
    QString FTitle;
    QString FHelp;
};

} // namespace tillora
