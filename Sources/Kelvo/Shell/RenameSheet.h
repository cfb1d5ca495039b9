#pragma once

#include <QtWidgets/QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace Kelvo {

// The sheet in which a note or folder gets a new name. It knows nothing of
// files: it hands the edited text, unchecked, to its owner's action.
class RenameSheet final : public QDialog {
    Q_OBJECT

public:
    RenameSheet(const QString& name, std::function<void(const QString&)> onCommit, QWidget* window);

    QLineEdit& field() const { return *m_field; }
    // Hands the field's text to the owner, then closes.
    void commit();

private:
    std::function<void(const QString&)> m_onCommit;
    QLineEdit* m_field;
    QPushButton* m_renameButton;
};

} // namespace Kelvo
