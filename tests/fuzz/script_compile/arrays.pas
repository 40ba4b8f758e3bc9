function F(n: Integer): Variant;
var a: Variant; i: Integer;
begin
  a := VarArrayOf([0, 1, 2, 3, n]);
  for i := VarArrayLowBound(a, 1) to VarArrayHighBound(a, 1) do a[i] := a[i] * 2;
  case n of
    0: Result := Null;
    1, 2: Result := a[0];
  else
    Result := a[n] div 3 mod 2 shl 1;
  end;
  while i > 0 do begin i := i - 1; if i = 2 then break; end;
  repeat i := i + 1 until i >= 4;
  try Result := Result / 0; except Result := 'x'; end;
end;
begin end.
