#pragma once
// Scripted answers on the SDK command bus for the factory service's tests: a
// test says what each command does with its argument record; every call is
// recorded in order. Codes without an answer stay unknown (the bus refuses
// them). The rows are cleared again when the FakeBus ends. One at a time.
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace camd::test {

class FakeBus {
 public:
  using Answer = std::function<int(void *argument)>;

  FakeBus();
  ~FakeBus();
  FakeBus(const FakeBus &) = delete;
  FakeBus &operator=(const FakeBus &) = delete;

  // Answers code with answer from now on.
  void on(int code, Answer answer);
  // Answers code by copying record into the argument (a GET), with result 0.
  template <typename T>
  void on_get(int code, const T &record) {
    on(code, [record](void *arg) {
      *static_cast<T *>(arg) = record;
      return 0;
    });
  }
  // Keeps the record of every call of code (a SET) in *into; result 0.
  template <typename T>
  void on_set(int code, std::vector<T> *into) {
    on(code, [this, into](void *arg) {
      std::lock_guard<std::mutex> lock(mu_);
      into->push_back(*static_cast<const T *>(arg));
      return 0;
    });
  }
  // Answers code with result, touching nothing.
  void on_result(int code, int result) {
    on(code, [result](void *) { return result; });
  }

  // The codes called so far, in order, and how often one was called.
  std::vector<int> calls() const;
  int count(int code) const;

 private:
  static int dispatch(int code, void *argument);

  mutable std::mutex mu_;
  std::map<int, Answer> answers_;
  std::vector<int> calls_;
};

}  // namespace camd::test
