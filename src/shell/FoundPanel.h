#pragma once

#include "shell/HitListFrame.h"

#include <QString>

class QCheckBox;
class QPushButton;

// The found items: the hits of the last search, and the commands that move
// them to the copied items.
class FoundPanel : public HitListFrame {
    Q_OBJECT
public:
    explicit FoundPanel(QWidget* parent = nullptr);

    // The hits the list shows now; the ones it held before are handed back
    // for the caller to free.
    std::vector<Hit> setHits(std::vector<Hit> hits);
    // Empties the list, its caption back to the list's name.
    void clear();
    // The caption before the count is known, and with the count of hits.
    void showUncounted();
    void showCount(int count);
    // After Add and Add All: a caption that counts hits follows them.
    void updateCount();

    // The ID of the current hit, when one is.
    std::optional<qint64> currentId() const;
    // The row of the hit named name, else the first; -1 when empty.
    int rowNamed(const QString& name) const;
    // The row of the hit of id; -1 when not listed.
    int rowOf(qint64 id) const;

    // Whether the items used come along with the items copied.
    bool withUsed() const;

    // Clear, Add and Add All enabled as the list's hits and selection allow.
    void enableButtons();
    // Clear and Add, after the selection changed.
    void enableForSelection();
    bool addEnabled() const;
    // Add, as a click does: nothing while it is disabled.
    void pressAdd();
    int buttonWidth() const;
    void setButtonWidth(int width);
    // Tab's order through the frame, after previous.
    QWidget* chainTabOrder(QWidget* previous);

signals:
    void clearClicked();
    void addClicked();
    void addAllClicked();
    void doubleClicked();
    // The list was painted.
    void painted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* btnClearFind_;
    QPushButton* btnAdd_;
    QPushButton* BtnAddAll;
    QCheckBox* chkWithUsed_;
};
