#pragma once

#include <concepts>
#include <string>

#include "pellanor/json/JSONRecord.h"

namespace pellanor
{

// What every resource record promises: it decodes from a bridge resource object through its field list, and its
// text field `id` identifies it among the resources of its type.
template <class T>
concept HueResource = JSONRecordType<T> && JSONDecodable<T> && requires(const T &resource)
{
    {
        resource.id
        } -> std::same_as<const std::string &>;
};

}
