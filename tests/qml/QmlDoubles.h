// Doubles of the program's QML singletons for the Qt Quick tests, and helpers that drive the
// session's real import progress tracker from a test.
#pragma once

#include "session/ImportProgressTracker.h"

#include <QObject>
#include <QPointer>

namespace kx::test {

// Stands for the editing session: only the members the tested components read.
class SessionDouble : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* importProgress READ importProgress WRITE setImportProgress NOTIFY importProgressChanged)

public:
    QObject* importProgress() const { return m_importProgress; }
    void setImportProgress(QObject* tracker)
    {
        if (m_importProgress == tracker)
            return;
        m_importProgress = tracker;
        emit importProgressChanged();
    }

    // A real tracker without a session (its cancel() ends the batch with no controller to tell).
    Q_INVOKABLE QObject* createRealTracker() { return new ImportProgressTracker(nullptr, this); }
    Q_INVOKABLE void beginBatch(QObject* tracker, int count)
    {
        if (auto* t = qobject_cast<ImportProgressTracker*>(tracker))
            t->beginBatch(count);
    }
    Q_INVOKABLE void markImported(QObject* tracker, const QString& key)
    {
        if (auto* t = qobject_cast<ImportProgressTracker*>(tracker))
            t->markItemImported(key);
    }
    Q_INVOKABLE void markFailed(QObject* tracker, const QString& key)
    {
        if (auto* t = qobject_cast<ImportProgressTracker*>(tracker))
            t->markItemFailed(key);
    }

    // Clicks on library chrome; counted for the tests.
    Q_INVOKABLE void clearSelectionFromChrome() { ++m_chromeClears; }
    Q_INVOKABLE int chromeClears() const { return m_chromeClears; }

signals:
    void importProgressChanged();

private:
    QPointer<QObject> m_importProgress;
    int m_chromeClears = 0;
};

} // namespace kx::test
