// The machine's client service, which remembers serial numbers, markers and single-logon PINs for all processes and
// shows balloons. It runs on a thread of its own, behind a real named pipe, for as long as the object lives.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/card.h"
#include "sim/handle.h"
#include "sim/pipe_stream.h"

namespace sim {

class ClientService {
 public:
  static constexpr const char* kLiveMutexName = R"(Global\3B9D0E47-A2C5-4F81-9E6D-5C07B41AF238_VKSRV_LIVE)";
  static constexpr const char* kClientMutexName = R"(Global\3B9D0E47-A2C5-4F81-9E6D-5C07B41AF238_VKSRV_MUTEX)";
  static constexpr const char* kPipeName = R"(\\.\pipe\3B9D0E47-A2C5-4F81-9E6D-5C07B41AF238_VKSRV_PIPE)";

  // Owners of the mutexes and the pipe, as SDDL writes them. The service of an ordinary account is one that such an
  // account could set up while the real one is down.
  static constexpr const char* kAdministrators = "BA";
  static constexpr const char* kLocalSystem = "SY";
  static constexpr const char* kOrdinaryUser = "S-1-5-21-1-2-3-1001";

  // The status that answers a request for something the service does not hold.
  static constexpr uint32_t kNotFound = 0xFFFF000B;

  enum class Opcode : uint32_t {
    kGetSerial = 2,
    kSetSerial = 3,
    kGetMarker = 4,
    kSetMarker = 5,
    kGetPin = 8,
    kSetPin = 9,
    kBalloon = 104,
  };

  struct Request {
    Opcode opcode;
    std::string client;
    std::string key;
  };

  struct StoredPin {
    Bytes pin;
    uint32_t storedAt = 0;  // seconds since 1970
    std::string owner;
    std::map<std::string, Bytes> extensions;
  };

  struct Balloon {
    uint32_t title;
    Bytes serial;
  };

  // Everything the service knows. The maps are keyed by reader name.
  struct State {
    std::map<std::string, Bytes> serials;
    std::map<std::string, Bytes> markers;
    std::map<std::string, StoredPin> pins;
    std::vector<Balloon> balloons;
    std::vector<Request> requests;
  };

  // One pipe message per field. The service hangs up after the last, so dropping or cutting fields answers short.
  using Answer = std::vector<Bytes>;
  using AnswerHook = std::function<void(const Request&, Answer&)>;

  // `suffix` is added to the names of the mutexes and the pipe, so that several services can run on one machine.
  // The pipe belongs to `owner` too, unless `pipeOwner` names another.
  explicit ClientService(const std::string& suffix = "", const char* owner = kAdministrators,
                         const char* pipeOwner = nullptr);
  ~ClientService();

  // Both first let the service finish the request at hand: a client does not wait for a store to be carried out.
  State state();
  void edit(const std::function<void(State&)>& change);

  void rewriteAnswers(AnswerHook hook);

 private:
  void run();
  void serve(PipeStream& client);
  Answer carryOut(const Request& request, PipeStream& client);

  const std::string pipeName_;
  const Handle liveMutex_;
  const Handle clientMutex_;
  const Handle pipe_;

  std::mutex mutex_;
  State state_;
  AnswerHook hook_;

  std::atomic<bool> running_ = false;
  std::thread thread_;
};

}  // namespace sim
