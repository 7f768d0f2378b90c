#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The About window's sheet of credits and notices: the acknowledgements text, selectable, and "Done".
class CreditsAndNoticesSheet : public QDialog {
    Q_OBJECT
  public:
    CreditsAndNoticesSheet(const QString& noticesPath, QWidget* parent = nullptr);

    QPlainTextEdit* text() const { return text_; }
    QPushButton* doneButton() const { return done_; }

  private:
    QPlainTextEdit* text_;
    QPushButton* done_;
};
