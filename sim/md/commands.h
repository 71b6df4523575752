// The commands of an MD card. A command makes all its checks before it changes anything, so that it takes effect
// whole or not at all; the one exception is the try that a wrong secret costs.
#pragma once

#include "sim/common/command.h"
#include "sim/md/state.h"

namespace sim::md {

// Runs a whole, unwrapped command.
Answer dispatch(State& state, const Command& command);

using Handler = Answer(State& state, const Command& command);

// applet_commands.cpp
Handler selectByName, checkApplet, getChipIdentity, getRawProductionData, getProductionData, getAppletVersion,
    getAppletParameters, getFreeMemory, getRandom, getActivationStatus;

// channel_commands.cpp
Handler getCardKey, beginHandshake, agreeKeys, selectIssuerKey, verifyHostCertificate, selectHostKey, challengeHost,
    authenticateHost, selectCardKey, authenticateCard, closeChannel;

// file_commands.cpp
Handler selectFile, selectFileWithParameters, readBinary, updateBinary, createFile, deleteFile;

// login_commands.cpp
Handler verifyPin, verifyPinFromPad, logOut, requestSessionPin, verifyPinForSession, verifyPinFromPadForSession,
    fetchSessionPin, verifySessionPin;

// pin_commands.cpp
Handler changePin, unblockPin, getPinInformation, putPinInformation, getPolicyError;

// admin_commands.cpp
Handler challengeAdmin, authenticateAdmin, logOutAdmin, getAdminCounters, putAdminKey;

// key_commands.cpp
Handler putKeyData, getKeyData, generateKeyPair, deleteKey;

// operation_commands.cpp
Handler prepareSignature, putHash, computeSignature, prepareDecipherment, decipher;

// session_key_commands.cpp
Handler importSessionKey, openSharedKey, setChainingMode, setInitialVector, importEncipheredKeyPair, destroySessionKey;

}  // namespace sim::md
