#pragma once

#include <QList>
#include <QPushButton>
#include <QString>
#include <QVariant>
#include <functional>

class QMenu;

// One choice of a menu picker.
struct MenuPickerOption {
    QVariant value;
    QString label;
    bool operator==(const MenuPickerOption& other) const {
        return value == other.value && label == other.label;
    }
};

using MissingLabel = std::function<QString(const QVariant&)>;

// "None" for any value.
QString defaultMissingLabel(const QVariant& value);
// The label of the first option whose value is the selection, else missingLabel(selection).
QString menuPickerLabel(const QList<MenuPickerOption>& options, const QVariant& selection,
                        const MissingLabel& missingLabel = defaultMissingLabel);
// For each option, in order: whether it carries the checkmark (its value is the selection).
QList<bool> menuPickerChecks(const QList<MenuPickerOption>& options, const QVariant& selection);

// A compact menu button showing the current choice's label and a chevron. Choosing an option sets the
// selection and emits `activated`; setSelection from outside does not.
class TessarineMenuPicker : public QPushButton {
    Q_OBJECT
  public:
    TessarineMenuPicker(const QString& title, QList<MenuPickerOption> options, QVariant selection = {},
                        MissingLabel missingLabel = defaultMissingLabel, QWidget* parent = nullptr);

    QString title() const { return title_; }
    void setOptions(QList<MenuPickerOption> options);
    const QList<MenuPickerOption>& options() const { return options_; }
    void setSelection(const QVariant& selection);
    QVariant selection() const { return selection_; }
    QString currentLabel() const;

    // The menu as it is shown now (one action per option).
    QMenu* pickerMenu() const { return menu_; }
    // Chooses the option at index as a user would.
    void choose(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    void activated(const QVariant& value);
    void selectionChanged(const QVariant& value);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void rebuildMenu();
    void openMenu();

    QString title_;
    QList<MenuPickerOption> options_;
    QVariant selection_;
    MissingLabel missingLabel_;
    QMenu* menu_;
};
