#pragma once

#include <QWidget>

class DiskImageEditorModel;
class DiskImageEditorView;

// The top-level window of the disk editor. Its close button never closes it directly: it asks
// (closeRequested), and the window goes only through `closeForGood()` once the model finished.
class DiskImageEditorWindow : public QWidget {
    Q_OBJECT

  public:
    explicit DiskImageEditorWindow(DiskImageEditorModel* model, QWidget* parent = nullptr);

    DiskImageEditorView* view() const { return view_; }
    void closeForGood();

  signals:
    void closeRequested();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    DiskImageEditorView* view_;
    bool closing_ = false;
};
