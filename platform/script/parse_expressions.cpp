// Expressions by precedence (relations, adding, multiplying operators, then
// factors), each operator typed as it is read; operations on constants fold.

#include "platform/script/parser.h"

namespace plat::script {

// Relations bind weakest and group from the left. So "a > 0 and b > 0" reads as "(a > (0 and b)) >
// 0", and scripts need parentheses around each comparison.
ExprPtr Parser::ParseExpr() {
  Nest nest(*this);
  ExprPtr a = ParseSimple();
  for (;;) {
    const Pos p = Here();
    const Tok k = Cur().Kind;
    BinOp op;
    switch (k) {
      case Tok::Eq:
        op = BinOp::Eq;
        break;
      case Tok::Ne:
        op = BinOp::Ne;
        break;
      case Tok::Lt:
        op = BinOp::Lt;
        break;
      case Tok::Le:
        op = BinOp::Le;
        break;
      case Tok::Gt:
        op = BinOp::Gt;
        break;
      case Tok::Ge:
        op = BinOp::Ge;
        break;
      case Tok::In: {
        Next();
        // The set is read by its own method, not by ParseSimple, since after "in" the brackets
        // hold values and ranges and do not build an array.
        a = Bounded(ParseInSet(std::move(a), p));
        continue;
      }
      case Tok::Is: {
        Next();
        const Pos cp = Here();
        const std::string cls = ExpectIdent();
        Resolved r;
        // The name must be a class found among the globals; locals are not searched, so a local of
        // the same name does not get in the way.
        if (!FindGlobal(plat::AsciiLower(cls), r) || r.Kind != Resolved::K::Class)
          ErrorAt("Class name expected, found '" + cls + "'", cp);
        // A Variant passes, as what it holds is known only at run time.
        if (a->type->Kind != TypeKind::Object && a->type->Kind != TypeKind::Variant)
          ErrorAt("Object expected before 'is'", a->pos);
        a = Bounded(MakeIs(std::move(a), r.Class, p));
        continue;
      }
      default:
        return a;
    }
    Next();
    ExprPtr b = ParseSimple();
    CheckComparable(*a, *b, p);
    // Must be asked before the next line, which moves both operands away.
    const bool c = Both(a, b);
    a = Bounded(Fold(MakeBinary(op, std::move(a), std::move(b), &BooleanType(), p), c));
  }
}

// The brackets must be written out after "in"; a variable cannot stand for the set. "[]" is
// accepted and gives no items.
ExprPtr Parser::ParseInSet(ExprPtr value, Pos p) {
  if (Cur().Kind != Tok::LBracket) Error("Set constructor '[...]' expected after 'in'");
  Next();
  std::vector<SetItem> items;
  if (!Accept(Tok::RBracket)) {
    do {
      // Items are checked against value while it is still owned here; it is moved into the node
      // only after the last one.
      items.push_back(ParseSetItem(*value));
    } while (Accept(Tok::Comma));
    Expect(Tok::RBracket);
  }
  return MakeIn(std::move(value), std::move(items), p);
}

// A value or a range Low..High, each comparable with what it is matched to.
SetItem Parser::ParseSetItem(const Expr& matched) {
  // Serves both "in" sets and case labels. High is set only for a range: "1..5" gives Low 1 and
  // High 5, while "3" gives Low 3 and leaves High null. The ends may be any expressions, not just
  // constants.
  SetItem item;
  item.Low = ParseExpr();
  CheckComparable(matched, *item.Low, item.Low->pos);
  if (Accept(Tok::DotDot)) {
    item.High = ParseExpr();
    CheckComparable(matched, *item.High, item.High->pos);
  }
  return item;
}

// Two types compare when they fall into the same group, so an Integer goes with a Date and a Char
// with a String, but an Integer not with a String. A Variant on either side passes before the
// groups are looked at.
void Parser::CheckComparable(const Expr& a, const Expr& b, Pos p) const {
  const Type& x = *a.type;
  const Type& y = *b.type;
  if (x.Kind == TypeKind::Variant || y.Kind == TypeKind::Variant) return;
  const auto group = [](const Type& t) {
    switch (t.Kind) {
      case TypeKind::Integer:
      case TypeKind::Double:
      case TypeKind::Currency:
      case TypeKind::Date:
        return 1;
      case TypeKind::String:
      case TypeKind::Char:
      case TypeKind::Exception:
        return 2;
      case TypeKind::Boolean:
        return 3;
      case TypeKind::Object:
        return 4;
      case TypeKind::Array:
        return 5;
      default:
        return 6;
    }
  };
  // Group 6 collects the kinds without a case above, None among them. They are refused even
  // against each other, so equal groups alone are not enough.
  if (group(x) != group(y) || group(x) == 6)
    ErrorAt("Incompatible types: '" + x.Name + "' and '" + y.Name + "'", p);
}

// Operators of this level group from the left: "10 - 3 - 2" becomes "(10 - 3) - 2", which is 5.
ExprPtr Parser::ParseSimple() {
  ExprPtr a = ParseTerm();
  for (;;) {
    const Pos p = Here();
    const Tok k = Cur().Kind;
    if (k != Tok::Plus && k != Tok::Minus && k != Tok::Or && k != Tok::Xor) return a;
    Next();
    ExprPtr b = ParseTerm();
    switch (k) {
      case Tok::Plus:
        a = Additive(BinOp::Add, std::move(a), std::move(b), p);
        break;
      case Tok::Minus:
        a = Additive(BinOp::Sub, std::move(a), std::move(b), p);
        break;
      case Tok::Or:
        a = Logical(BinOp::Or, std::move(a), std::move(b), p);
        break;
      // Only xor can arrive here, as the test before Next() lets just four operators through.
      default:
        a = Logical(BinOp::Xor, std::move(a), std::move(b), p);
    }
    // Each pass puts another level on top of the tree without a new Nest being made, so the new
    // root goes through Bounded every time.
    a = Bounded(std::move(a));
  }
}

// The word "and" binds as tightly as "*", so "a or b and c" reads as "a or (b and c)".
ExprPtr Parser::ParseTerm() {
  ExprPtr a = ParseFactor();
  for (;;) {
    const Pos p = Here();
    const Tok k = Cur().Kind;
    BinOp op;
    switch (k) {
      case Tok::Star:
        op = BinOp::Mul;
        break;
      case Tok::Slash:
        op = BinOp::Div;
        break;
      case Tok::Div:
        op = BinOp::IntDiv;
        break;
      case Tok::Mod:
        op = BinOp::Mod;
        break;
      case Tok::And:
        op = BinOp::And;
        break;
      case Tok::Shl:
        op = BinOp::Shl;
        break;
      case Tok::Shr:
        op = BinOp::Shr;
        break;
      default:
        return a;
    }
    Next();
    ExprPtr b = ParseFactor();
    if (op == BinOp::And) {
      a = Logical(op, std::move(a), std::move(b), p);
    } else if (op == BinOp::Mul || op == BinOp::Div) {
      // Multiplying and dividing follow the same type rules as plus and minus, hence the shared
      // method.
      a = Additive(op, std::move(a), std::move(b), p);
    } else {
      a = Integral(op, std::move(a), std::move(b), p);
    }
    a = Bounded(std::move(a));
  }
}

// Variant counts because its value may turn out to be a number; Boolean and text types do not.
bool Parser::Arithmetic(const Type& t) {
  return t.IsNumeric() || t.Kind == TypeKind::Currency || t.Kind == TypeKind::Date ||
         t.Kind == TypeKind::Variant;
}

// + - * /
ExprPtr Parser::Additive(BinOp op, ExprPtr a, ExprPtr b, Pos p) {
  const Type& x = *a->type;
  const Type& y = *b->type;
  // Taken before a and b are moved into the new node.
  const bool c = Both(a, b);
  if (op == BinOp::Add && x.IsText() && y.IsText())
    return Fold(MakeConcat(std::move(a), std::move(b), p), c);
  if (!Arithmetic(x) || !Arithmetic(y)) {
    // The one mixed case allowed is "+" between a text and a Variant, which may hold a text at run
    // time. The same pair with "-" is an error.
    if (!(op == BinOp::Add && (x.Kind == TypeKind::Variant || y.Kind == TypeKind::Variant) &&
          (x.IsText() || y.IsText())))
      ErrorAt("Incompatible types: '" + x.Name + "' and '" + y.Name + "'", p);
  }
  // Variant stands unless both sides are plain numbers, so a sum with a Currency or Date gets its
  // kind at run time. For numbers, "7 * 2" is Integer, while "7 / 2" and "7 * 2.0" are Double.
  const Type* t = &VariantType();
  if (x.IsNumeric() && y.IsNumeric()) {
    t = (op == BinOp::Div || x.Kind == TypeKind::Double || y.Kind == TypeKind::Double)
            ? &DoubleType()
            : &IntegerType();
  }
  return Fold(MakeBinary(op, std::move(a), std::move(b), t, p), c);
}

// div mod shl shr
ExprPtr Parser::Integral(BinOp op, ExprPtr a, ExprPtr b, Pos p) {
  const Type& x = *a->type;
  const Type& y = *b->type;
  // A Double is refused even when its value is whole, so "7.0 div 2" is an error. With a Variant
  // on either side the result is Variant.
  const auto ok = [](const Type& t) { return t.IsInteger() || t.Kind == TypeKind::Variant; };
  if (!ok(x) || !ok(y))
    ErrorAt("Incompatible types: '" + x.Name + "' and '" + y.Name + "' (integers expected)", p);
  const Type* t = x.IsInteger() && y.IsInteger() ? &IntegerType() : &VariantType();
  const bool c = Both(a, b);
  return Fold(MakeBinary(op, std::move(a), std::move(b), t, p), c);
}

// and or xor: Boolean logic, or bits of integers.
ExprPtr Parser::Logical(BinOp op, ExprPtr a, ExprPtr b, Pos p) {
  const Type& x = *a->type;
  const Type& y = *b->type;
  const auto ok = [](const Type& t) {
    return t.IsInteger() || t.Kind == TypeKind::Boolean || t.Kind == TypeKind::Variant;
  };
  // A Boolean and an integer cannot be mixed, since one asks for logic and the other for bits. A
  // Variant goes with either.
  if (!ok(x) || !ok(y) || (x.Kind == TypeKind::Boolean && y.IsInteger()) ||
      (x.IsInteger() && y.Kind == TypeKind::Boolean))
    ErrorAt("Incompatible types: '" + x.Name + "' and '" + y.Name + "'", p);
  const bool c = Both(a, b);
  if (x.Kind == TypeKind::Boolean && y.Kind == TypeKind::Boolean) {
    // For two Booleans xor is the same as "<>": True xor True gives False, True xor False gives
    // True.
    if (op == BinOp::Xor)
      return Fold(MakeBinary(BinOp::Ne, std::move(a), std::move(b), &BooleanType(), p), c);
    // Both "and" and "or" use this node, and the flag tells it which one is meant.
    return Fold(MakeAndAlso(std::move(a), std::move(b), op == BinOp::Or, p), c);
  }
  const Type* t = x.IsInteger() && y.IsInteger() ? &IntegerType() : &VariantType();
  return Fold(MakeBinary(op, std::move(a), std::move(b), t, p), c);
}

// An operation on constants gives a constant; one that fails is left to
// fail at run time (it may sit in code that never runs).
ExprPtr Parser::Fold(ExprPtr e, bool constant) {
  if (!constant) return e;
  try {
    // The frame carries no locals, so the caller must pass constant as true only when the operands
    // are constants.
    Frame f{nullptr, &foldRt_, nullptr};
    Value v = e->Eval(f);
    // The result is itself a constant, so folding carries on upwards: in "2 + 3 * 4" the product
    // becomes 12, then the sum 14. Type and position stay those of the operation.
    return MakeConst(std::move(v), e->type, e->pos);
  } catch (const std::exception&) {
    return e;
  }
}

ExprPtr Parser::ParseFactor() {
  const Pos p = Here();
  // The value of a literal is copied out of t before Next() moves on.
  const Token& t = Cur();
  switch (t.Kind) {
    case Tok::Int: {
      const std::int64_t v = t.Int;
      Next();
      return MakeConst(Value(v), &IntegerType(), p);
    }
    case Tok::Float: {
      const double v = t.Float;
      Next();
      return MakeConst(Value(v), &DoubleType(), p);
    }
    case Tok::Text: {
      Value v(t.Text);
      Next();
      return MakeConst(std::move(v), &StringType(), p);
    }
    case Tok::Nil:
      Next();
      return MakeConst(Value::Nil(), &AnyObjectType(), p);
    case Tok::LParen: {
      Next();
      ExprPtr e = ParseExpr();
      Expect(Tok::RParen);
      // Selectors may follow the closing parenthesis, as in "(A).B". A literal returns without
      // this step, so 'abc'[1] is not read as an index.
      return ParseSelectors(std::move(e));
    }
    case Tok::Not: {
      Nest nest(*this);
      Next();
      // Only the next factor is negated, so "not a = b" reads as "(not a) = b". On an Integer the
      // result is an Integer, not a Boolean.
      ExprPtr a = ParseFactor();
      const TypeKind k = a->type->Kind;
      if (k != TypeKind::Boolean && k != TypeKind::Integer && k != TypeKind::Variant)
        ErrorAt("Incompatible type for 'not': '" + a->type->Name + "'", p);
      const Type* rt = k == TypeKind::Boolean   ? &BooleanType()
                       : k == TypeKind::Integer ? &IntegerType()
                                                : &VariantType();
      const bool c = a->Constant() != nullptr;
      return Fold(MakeUnary('!', std::move(a), rt, p), c);
    }
    case Tok::Minus:
    case Tok::Plus: {
      const bool neg = t.Kind == Tok::Minus;
      Nest nest(*this);
      Next();
      // The sign also takes just one factor: "-2 + 3" is "(-2) + 3", which is 1.
      ExprPtr a = ParseFactor();
      if (!Arithmetic(*a->type)) ErrorAt("Number expected after sign", p);
      if (!neg) return a;
      // A negated Currency or Date is typed Variant, in line with Additive.
      const Type* rt = a->type->IsInteger()                ? &IntegerType()
                       : a->type->Kind == TypeKind::Double ? &DoubleType()
                                                           : &VariantType();
      const bool c = a->Constant() != nullptr;
      return Fold(MakeUnary('-', std::move(a), rt, p), c);
    }
    // Brackets at the start of a factor build an array, and "[]" an empty one. Ranges are not
    // accepted here, unlike after "in".
    case Tok::LBracket: {
      Next();
      std::vector<ExprPtr> items;
      if (!Accept(Tok::RBracket)) {
        do {
          items.push_back(ParseExpr());
        } while (Accept(Tok::Comma));
        Expect(Tok::RBracket);
      }
      return MakeArrayOf(std::move(items), p);
    }
    case Tok::Ident:
      // The false means a value is needed, so a procedure without a result is refused here.
      return ParseDesignator(false);
    case Tok::At:
      Error("Addresses ('@') are not available to scripts");
    default:
      Error("Expression expected but " + Found() + " found");
  }
}

}  // namespace plat::script
