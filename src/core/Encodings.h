#pragma once
#include <QDateTime>
#include <QString>

// Each UTF-16 unit as the decimal of three times its value, concatenated (abc -> 291294297).
QString EncodePassword(const QString& password);
// Single DES, ECB, over the low bytes of the NUL-padded text; uppercase hex.
QString EncryptToHex(const QString& text, const QString& key);
// Inverse of EncryptToHex; empty at the first pair that is not hex; trailing NULs removed.
QString DecryptFromHex(const QString& hex, const QString& key);
// MD5 over the first n bytes of the UTF-8 form, n = number of UTF-16 units; lowercase hex.
QString MD5Hex(const QString& text);
// 32 lowercase hex digits identifying this machine; empty when nothing can be read.
QString GetDeviceId();

// The remembered password value: sign-in time "yyyy-MM-dd hh:mm" followed by the encoded
// password, enciphered with the given key.
QString MakeRememberedPassword(const QDateTime& signInTime, const QString& encodedPassword, const QString& key);
// The encoded password of a remembered value still inside its two days at "now"; empty otherwise.
QString ReadRememberedPassword(const QString& stored, const QDateTime& now, const QString& key);
