#pragma once

#include <cstdint>
#include <string>

// While it lives, the library's open of one service's key, or its query of
// that key's ImagePath, fails with errorCode; every other registry call goes
// through. The stand-in is told so; on Windows the library's own imports of
// RegOpenKeyExW and RegQueryValueExW are redirected (the DLL's, or this
// program's when the library is linked in), so Wine's real registry answers
// everything else.
class InjectedServiceFailure {
  public:
    enum class Call { openKey, queryImagePath };

    InjectedServiceFailure(Call call, const std::string& serviceName, std::int32_t errorCode);
    ~InjectedServiceFailure();
    InjectedServiceFailure(const InjectedServiceFailure&) = delete;
    InjectedServiceFailure& operator=(const InjectedServiceFailure&) = delete;

  private:
    Call call_;
    std::string path_;
};
