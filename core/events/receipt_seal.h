#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The central computer's signature on its backup receipts. Every computer of a crew can write the exchange folder
// and every one holds the crew's code, so neither the folder nor the code tells the central computer's receipt
// from another's: the central signs each receipt with an Ed25519 key only it holds, publishes the public half in
// its event status, and a station takes a receipt only under the public key it took for that event.
namespace ReceiptSeal {

inline constexpr int seedBytes = 32;
inline constexpr int publicBytes = 32;
inline constexpr int signatureBytes = 64;

// A new private key (its 32-byte seed) from the system's secure random source; nothing when it cannot be made.
std::optional<QByteArray> generate();
// The public key of a private key; nothing for a seed of the wrong size.
std::optional<QByteArray> publicKey(const QByteArray& seed);
// The signature of the bytes; nothing for a seed of the wrong size.
std::optional<QByteArray> sign(const QByteArray& seed, const QByteArray& payload);
// Whether the signature is that of the bytes under the public key.
bool verify(const QByteArray& publicKey, const QByteArray& payload, const QByteArray& signature);

// This computer's key file, in the application's own folder.
QString file();

// The private key kept in a file only its owner reads, made on first use; nothing when it can be neither read nor
// made. Touches the disk.
std::optional<QByteArray> loadOrCreate(const QString& path);

}  // namespace ReceiptSeal
