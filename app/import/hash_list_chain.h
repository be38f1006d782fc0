#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// The chain file of a project's "ascmhl" folder, as the backup disk keeps it.
namespace HashListChain {

// The backup's chain with every entry of the work disk's chain that it does not list yet (same list file name)
// appended, in the work chain's order; the backup's own entries stay first and unchanged. `ownC4` gives, by list
// file name, the C4 identifier of lists the backup holds in its own version (the files verified on that disk), used
// in place of the work's. Empty backup bytes are an empty chain. Nothing when the backup's chain does not parse: it
// is not ours to rewrite then.
std::optional<QByteArray> merged(const QByteArray& backup, const QByteArray& work,
                                 const QHash<QString, QString>& ownC4 = {});

}  // namespace HashListChain
