#pragma once

#include <QDialog>

class QTextBrowser;

namespace tillora {

// The user guide, shipped inside the program, in a window of its own that stays open beside the
// main window while the user works.
class TfmHelp : public QDialog {
public:
    explicit TfmHelp(QWidget *parent = nullptr);
    QTextBrowser *txtGuide = nullptr;
};

// The guide's Markdown text as shipped.
QString UserGuideText();

// Shows the help window (one per owner), raising it when it is already open.
TfmHelp *ShowUserGuide(QWidget *owner);

} // namespace tillora
