/*
 * Parses both chains and puts the backup's C4 identifiers into the work entries before adding the
 * missing ones.
 */
#include "app/import/hash_list_chain.h"

#include "core/copy/ascmhl_chain.h"

namespace HashListChain {

std::optional<QByteArray> merged(const QByteArray& backup, const QByteArray& work,
                                 const QHash<QString, QString>& ownC4) {
  std::optional<ASCMHLChain> chain = backup.isEmpty() ? ASCMHLChain() : ASCMHLChain::parse(backup);
  if (!chain) return std::nullopt;
  // A work chain that does not parse counts as empty and adds nothing.
  ASCMHLChain added = ASCMHLChain::parse(work).value_or(ASCMHLChain());
  for (ASCMHLChain::Entry& e : added.entries)
    if (const auto own = ownC4.constFind(e.path); own != ownC4.cend()) e.c4 = *own;
  chain->addMissing(added);
  return chain->text();
}

}  // namespace HashListChain
