#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "library/LibraryMediaChoice.h"

class QListWidget;
class QPushButton;

// The starting-media sheet: the candidate disk images of an installed release next to its loading
// instructions. Nothing is selected at first, so Continue (Return) does nothing until the user picks a
// row; Continue hands the chosen path to `choose`; Cancel (Escape, or closing the sheet) runs `cancel`.
// The sheet does not close itself on Continue: it closes when its owner ends the choice.
class SoftwareLibraryMediaChoiceView : public QDialog {
    Q_OBJECT
  public:
    SoftwareLibraryMediaChoiceView(library::LibraryMediaChoice choice,
                                   std::function<void(std::string)> choose, std::function<void()> cancel,
                                   QWidget* parent = nullptr);

    const library::LibraryMediaChoice& choice() const { return choice_; }
    const std::optional<std::string>& selection() const { return selection_; }
    QPushButton* continueButton() const { return continue_; }
    QPushButton* cancelButton() const { return cancel_; }
    QListWidget* candidates() const { return list_; }
    // Closes the sheet without running `cancel` (the choice already ended).
    void close();

    void accept() override;
    void reject() override;

  private:
    library::LibraryMediaChoice choice_;
    std::function<void(std::string)> choose_;
    std::function<void()> cancelAction_;
    std::optional<std::string> selection_;
    QListWidget* list_;
    QPushButton* cancel_;
    QPushButton* continue_;
    bool closing_ = false;
};

namespace startingMedia {
QString title();
QString explanation();
// Continue is offered only with a selected candidate.
bool continueEnabled(const std::optional<std::string>& selection);
} // namespace startingMedia
