#pragma once

#include "platform/sysinfo.h"
#include "widgets/lmbaseforewidget.h"

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class LMCleanWidget;
}

// The window "一键清理": empties the browser cache and trims the client's memory, and
// shows the share of physical memory available, measured on opening and after a trim.
class LMCleanWidget final : public LMBaseForeWidget
{
    Q_OBJECT

public:
    explicit LMCleanWidget(QWidget *parent = nullptr);
    ~LMCleanWidget() override;

    // "可用内存%1%" with the available share of a total, one decimal, whole MiB counted.
    static QString memoryText(quint64 availableBytes, quint64 totalBytes);

    // Where the memory figure comes from (the system's by default).
    using MemoryProbe = std::function<std::optional<LMMemoryStatus>()>;
    void setMemoryProbe(MemoryProbe probe);
    // Pause between the memory trim and the new measurement (2000 ms), and how long
    // "清理完成...." stays (1000 ms).
    void setDelays(int measureMsecs, int doneMsecs)
    {
        m_measureDelay = measureMsecs;
        m_doneDelay = doneMsecs;
    }

private slots:
    void slotClean();
    void setOrigText();

protected:
    void drawBackground(QPainter &painter) override;
    void initUi() override;
    void initConnections() override;

private:
    void showMemory();
    void finishClean();

    std::unique_ptr<Ui::LMCleanWidget> m_ui;
    MemoryProbe m_probe;
    int m_measureDelay = 2000;
    int m_doneDelay = 1000;
};
