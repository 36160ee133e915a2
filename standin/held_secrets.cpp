/*
 * Keeps values with their owners in one process-wide list behind a mutex and puts masks in their
 * place in text. Masking copies the list into search forms under the lock, then scans the text
 * without it, so a long text holds up no other thread.
 */
#include "standin/held_secrets.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "standin/url_connection.h"

namespace standin {
namespace {

struct HeldSecret {
  const void* owner;
  std::string kind;
  std::string value;
};

// Log lines are written from the worker threads too.
std::mutex& heldMutex() {
  // Never destroyed, like the list below, so a thread still logging while the process exits finds
  // both alive.
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

std::vector<HeldSecret>& held() {
  static std::vector<HeldSecret>* secrets = new std::vector<HeldSecret>;
  return *secrets;
}

}  // namespace

void holdSecret(const void* owner, std::string_view kind, std::string_view value) {
  // An empty value would match at every position, and the scan in maskHeldSecrets would never move
  // on.
  if (value.empty()) return;
  const std::lock_guard<std::mutex> lock(heldMutex());
  std::vector<HeldSecret>& secrets = held();
  // The kind is not compared: an owner's repeated value keeps its first kind. Two owners of one
  // value have an entry each, so it stays masked until both let go.
  const auto same = [&](const HeldSecret& s) { return s.owner == owner && s.value == value; };
  if (std::find_if(secrets.begin(), secrets.end(), same) != secrets.end()) return;
  secrets.push_back(HeldSecret{owner, std::string(kind), std::string(value)});
}

void letGoOfSecrets(const void* owner) {
  const std::lock_guard<std::mutex> lock(heldMutex());
  std::erase_if(held(), [owner](const HeldSecret& s) { return s.owner == owner; });
}

std::string maskHeldSecrets(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> forms;  // (value as it may stand, its mask)
  {
    const std::lock_guard<std::mutex> lock(heldMutex());
    if (held().empty()) return std::string(text);
    for (const HeldSecret& secret : held()) {
      const std::string mask = "[" + secret.kind + "]";
      forms.emplace_back(secret.value, mask);
      for (const bool lower : {false, true}) {
        std::string escaped = escapeQueryValue(secret.value, lower);
        if (escaped != secret.value) forms.emplace_back(std::move(escaped), mask);
      }
    }
  }
  // With "abc" and "abcdef" held, trying "abc" first would leave "def" in the output.
  std::stable_sort(forms.begin(), forms.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto found = std::find_if(forms.begin(), forms.end(),
                                    [&](const auto& form) { return text.substr(i).starts_with(form.first); });
    if (found == forms.end()) {
      out += text[i++];
      continue;
    }
    out += found->second;
    i += found->first.size();
  }
  return out;
}

}  // namespace standin
