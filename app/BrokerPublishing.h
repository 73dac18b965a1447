// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <memory>

class BrokerLink;
class CQelvoDlg;

// The window's run published to the broker of the settings file (or of
// --broker): a consumer of the session's signals like the records, that
// neither shows nor changes anything of the window.
class BrokerPublishing
{
public:
    // Nothing when no broker is asked for, or when the [broker] section
    // cannot be used: that costs one line, and the tool runs on.
    static std::unique_ptr<BrokerPublishing> fromSettings(const QString &urlOverride, const QString &journalPath);
    ~BrokerPublishing();

    // Hooked after the journal, so that the rows a step wrote go out with
    // it. The link starts once the first port is known.
    void attach(CQelvoDlg &dlg);

private:
    explicit BrokerPublishing(std::unique_ptr<BrokerLink> link);

    std::unique_ptr<BrokerLink> m_link;
};
