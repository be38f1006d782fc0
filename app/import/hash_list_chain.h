#pragma once

#include <QByteArray>

#include <optional>

// The chain file of a project's "ascmhl" folder, as the backup disk keeps it.
namespace HashListChain {

// The backup's chain with every entry of the work disk's chain that it does not list yet (same list file name)
// appended, in the work chain's order; the backup's own entries stay first and unchanged. Nothing when the backup's
// chain is not UTF-8 text: it is not ours to rewrite then.
std::optional<QByteArray> merged(const QByteArray& backup, const QByteArray& work);

}  // namespace HashListChain
