// Every text the driver hands to the host's err, each once. Hosts filter and
// match on these texts, so they stay byte for byte as they are, spelling
// included ("OrnDAL", "ORNDA", "Illegat", "Invlid").
#pragma once

namespace orndal::messages {

// Init and the station file.
inline constexpr char kCompiledOn[] = "ORNDAL: ver. compiled on " __DATE__ " at " __TIME__;
// Its %d is the instance number, the one StationFileName could not fit into a 16-byte file name.
inline constexpr char kInstanceNumberTooLong[] =
    "ORNDAL: Init File for VPI %d: the instance number is too long for a file name";
// Its %s is the built file name, logged when OpenRegularFile returns null, which also covers a
// folder or other non-regular file of that name.
inline constexpr char kStationFileNotFound[] = "OrnDAL: Init File %s not found !!! ";
// LoadStationFile passes 134, the kept characters a line holds, then the file name; that line is
// skipped and reading goes on.
inline constexpr char kStationLineTooLong[] = "ORNDAL: Line too long (more than %d characters) In Init File %s";
// Only the file name is filled in; the station number that failed is not shown.
inline constexpr char kIllegalStationNumber[] = "OrnDAL: Illegat Plc Address in %s file (valid 1..20)";
// The first %s is the text behind the separator, empty when the line has three characters or
// fewer; the second is the file name.
inline constexpr char kIllegalIpAddress[] = "ORNDAL: Illegal IP Address (%s) In Init File %s";

// The connections: Init, WarmStart, Shutdown.
inline constexpr char kInitializeCommsFailed[] = "ORNDAL: Koyo DL 205 TCP/IP Failed to Initialize comms.";
// Its %d is the instance number whose toolkit setup failed.
inline constexpr char kToolkitFailed[] = "ORNDAL: Failed to initialize Toolkit VPI %d";
inline constexpr char kSocketFailed[] = "ORNDAL: Failed to Open Socket. VPI %d";
// rc is printed in hexadecimal, at least two digits wide and padded with spaces.
inline constexpr char kDeviceOpenFailed[] = "ORNDAL: Failed to open IP %s. VPI %d, rc=%2x";
inline constexpr char kDeviceOpened[] = "ORNDAL: VPI %d. Address %s open successfully";
inline constexpr char kDeviceCloseFailed[] = "ORNDAL: Failed to Close device %d. VPI %d";
// Its %d is the instance and its %s the address text of the closed connection.
inline constexpr char kDeviceClosed[] = "ORNDAL: VPI %d, connection to IP %s closed successfully";
inline constexpr char kDriverLoaded[] = "ORNDAL: Koyo DL 205 TCP/IP Driver loaded ok. VPI %d";
// Its two %d take the instance number, then the refused station number.
inline constexpr char kWarmStartRefused[] =
    "ORNDAL: Warm Start refused. VPI %d Station %d is not a station number (0..19)";
inline constexpr char kWarmStart[] = "ORNDAL: Warm Start. VPI %d Station %d";
inline constexpr char kReopenFailed[] = "ORNDAL: Failed to open Address %s. VPI %d";
inline constexpr char kReconnected[] = "ORNDAL: VPI %d. Address %s reconnected successfully";
inline constexpr char kShutdown[] = "ORNDAL: VPI %d shutdown successful";

// Requests the entry point cannot serve.
inline constexpr char kNoRequest[] = "ORNDAL: Request refused: no request record";
// Its %d is the command number the request carried.
inline constexpr char kUnknownCommand[] = "ORNDAL: Request refused: command %d is not known";
// Its %s names what was refused, as in kNoParams below.
inline constexpr char kNoContext[] = "ORNDAL: %s refused: no driver context";
inline constexpr char kNoParams[] = "ORNDAL: %s refused: no parameter record";

// ParseGate and ParseBlock.
inline constexpr char kGateIllegalAddress[] = "ORNDAL: Gate %s Parse failed. Illegal address";
// The %d is the longest address text accepted, in characters.
inline constexpr char kGateTextMissingOrLong[] =
    "ORNDAL: Gate %s, Parse failed. Address text missing or longer than %d characters";
inline constexpr char kGateIllegalStationDigits[] = "ORNDAL: Illegal PLC Address in Gate %s .";
inline constexpr char kGateIllegalPlcAddress[] = "ORNDAL: Gate %s, Parse failed. Illegal PLC Address";
inline constexpr char kGateIllegalType[] = "ORNDAL: Gate %s, Parse failed. Illegal type";
inline constexpr char kBlockParseFailed[] = "ORNDAL: Gate %s, Block Parse failed. ";
inline constexpr char kBlockNegativeCount[] = "ORNDAL: Gate %s, Block Parse failed. Negative item count %d";
inline constexpr char kBlockIllegalAddress[] = "ORNDA: gate %s, Block Parse failed. Illegal address";
inline constexpr char kBlockRefused[] = "ORNDA: gate %s, Block Parse failed";

// Read and Write: each attempt's failure, the retries and the final failure.
inline constexpr char kReadRetry[] = "ORNDAL: Read Retry %d";
// VPI is the instance number and Station the station number; the per-attempt messages name no
// gate, while the final kReadFailed does.
inline constexpr char kReadTimeout[] = "ORNDAL: Read Request Failed. Timeout error. VPI %d, Station %d";
inline constexpr char kReadNotInitialised[] = "ORNDAL: Read Request Failed. IP Addr not initialized. VPI %d, Station %d";
inline constexpr char kReadInvalid[] = "ORNDAL: Read Request Failed. Invlid request. VPI %d, Station %d";
// rc is printed in hexadecimal, at least two digits wide, followed by H.
inline constexpr char kReadOtherCode[] = "ORNDAL: Read Request Failed. VPI %d, Station %d rc = %2xH";
// rc here is decimal, unlike the per-attempt messages.
inline constexpr char kReadFailed[] = "ORNDAL: Read Failed. VPI %d, Gate %s rc=%d";
inline constexpr char kWriteRetry[] = "ORNDAL: Write Retry %d";
inline constexpr char kWriteTimeout[] = "ORNDAL: Write Request Failed. Timeout error. VPI %d, Station %d";
inline constexpr char kWriteNotInitialised[] =
    "ORNDAL: Write Request Failed. IP Addr not initialized. VPI %d, Station %d";
inline constexpr char kWriteOtherCode[] = "ORNDAL: Write Request Failed. VPI %d, Station %d rc = %2xH";
inline constexpr char kWriteFailed[] = "ORNDAL: Write Failed. VPI %d, Gate %s rc=%d";

// Transfers refused before anything is sent; the first %s is "Read" or "Write".
inline constexpr char kTransferTextMissingOrLong[] =
    "ORNDAL: %s refused. VPI %d, Gate %s: address text missing or longer than %d characters";
// The two %d after the gate are the station given and the highest station accepted.
inline constexpr char kTransferStationOutside[] = "ORNDAL: %s refused. VPI %d, Gate %s: station %d is outside 0..%d";
inline constexpr char kTransferUnknownArea[] = "ORNDAL: %s refused. VPI %d, Gate %s: area %d is not a memory area";
inline constexpr char kTransferAddressOutside[] = "ORNDAL: %s refused. VPI %d, Gate %s: address %d is outside the area";
// The first %d is the item count, the second the byte limit of one transfer.
inline constexpr char kTransferTooLong[] =
    "ORNDAL: %s refused. VPI %d, Gate %s: item count %d does not fit a %d-byte transfer";
inline constexpr char kTransferNoValues[] = "ORNDAL: %s refused. VPI %d, Gate %s: no value array";
// A bit block covers whole bytes: its edges would carry bits of elements outside it.
inline constexpr char kTransferBitBlockAddress[] =
    "ORNDAL: %s refused. VPI %d, Gate %s: bit block address %d is not a multiple of 8";
// Its %d is the block's item count, just as the address message carries the block's address.
inline constexpr char kTransferBitBlockCount[] =
    "ORNDAL: %s refused. VPI %d, Gate %s: bit block item count %d is not a multiple of 8";

}  // namespace orndal::messages
