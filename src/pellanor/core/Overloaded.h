#pragma once

namespace pellanor
{

// One visitor made of several lambdas, for std::visit over a variant.
template <class... Ts> struct Overloaded : Ts...
{
    using Ts::operator()...;
};
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

}
